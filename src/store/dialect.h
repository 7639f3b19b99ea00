#pragma once

namespace tv {

// The SQL engines the store speaks to: the embedded encrypted file and a PostgreSQL server.
enum class Dialect { SQLite, PostgreSQL };

}  // namespace tv
