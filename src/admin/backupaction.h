#pragma once

class QWidget;

namespace tv {

class Session;

// backup_data: makes the dated backup of the database, with the busy pointer, and reports the result
// ("数据备份完成!", or the failure with its reason). True when the backup was made.
// A database on a server is dumped into a file the operator chooses (proposed: data<Y><M><D><H>.dump in
// the documents folder; cancelling makes none); the message then names the file.
bool backup_data(Session& session, QWidget* parent = nullptr);

}  // namespace tv
