#include "store/serverlink.h"

#include "store/pgconnection.h"

namespace tv::server {

bool isConnectionText(const QString& text) { return PgConnection::isConnectionText(text); }
bool isDefinedService(const QString& name) { return PgConnection::isDefinedService(name); }
QString conninfoFor(const QString& serviceOrText) { return PgConnection::conninfoFor(serviceOrText); }
bool carriesSecret(const QString& conninfo) { return PgConnection::carriesSecret(conninfo); }
bool createDatabase(const QString& conninfo) { return PgConnection::createDatabase(conninfo); }
void dropDatabase(const QString& conninfo) { PgConnection::dropDatabase(conninfo); }

}  // namespace tv::server
