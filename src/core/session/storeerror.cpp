/*
 * Turns engine errors the operator did not cause into messages saying what happened and that
 * nothing was saved; isDataError picks out errors in the entered data.
 */
#include "core/session/storeerror.h"

namespace tv {

QString storeErrorText(const DbError& error) {
    switch (error.kind()) {
    case DbErrorKind::Busy:
        return QStringLiteral("数据文件正被其他程序使用，等候后仍未能完成：本次操作没有保存任何数据，请稍后再试。");
    case DbErrorKind::ReadOnly:
        return QStringLiteral("数据库是只读的（文件或所在文件夹不能写入，或以只读方式打开）：本次操作没有保存任何数据。");
    case DbErrorKind::DiskFull:
        return QStringLiteral("磁盘已满：本次操作没有保存任何数据。请腾出磁盘空间后再试。");
    case DbErrorKind::Io:
        return QStringLiteral("读写数据文件时出错（磁盘或网络共享）：本次操作没有保存任何数据。\n") +
               error.message();
    case DbErrorKind::ConnectionLost:
        // The connection says whether anything was saved (nothing, or unknown after a COMMIT).
        return error.message();
    // Empty tells the caller to use its own text.
    default: return {};
    }
}

// Only constraint and data-type errors count as input faults.
bool isDataError(const DbError& error) {
    return error.kind() == DbErrorKind::Constraint || error.kind() == DbErrorKind::DataType;
}

}  // namespace tv
