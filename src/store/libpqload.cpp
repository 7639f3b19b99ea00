// libpq is opened when the program first speaks to a server, not when it starts: an operator on the database
// file never waits for the client library and the thirty libraries it brings (Kerberos, LDAP, TLS). Each
// function the store calls is defined here with libpq's own declaration and passes the call on to the
// library's function of that name, found once. A missing library is a DbError the operator reads, not a
// program that cannot start.
#include "store/dberror.h"

#include <dlfcn.h>
#include <libpq-fe.h>

namespace {

// The error messages below quote this name, so the operator sees which library file was looked
// for.
constexpr const char* kLibrary = "libpq.so.5";

// Returns the address of the libpq function with the given name, or throws a CantConnect DbError.
// The handle and its error text are function-local statics: dlopen runs only on the first call.
// After one failed open, each later call throws the same message without trying to load the
// library again.
void* libpqSymbol(const char* name) {
    // RTLD_NOW resolves libpq's own dependencies at once, so a broken install fails here rather
    // than in the middle of a later call.
    static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    // dlerror is read right after the failed dlopen, before another dl call can replace its text,
    // and kept for every later throw.
    static const QString openError = handle ? QString() : QString::fromLocal8Bit(dlerror());
    if (!handle)
        throw tv::DbError(tv::DbError::Kind::CantConnect, 0,
                          QStringLiteral("找不到 PostgreSQL 的客户端程序库 %1，无法连接数据库服务器：请安装 libpq5。（%2）")
                              .arg(QLatin1String(kLibrary), openError));
    // dlsym on this handle searches libpq and its dependencies. It therefore finds the library's
    // function, not the same-named wrapper this file defines.
    void* f = dlsym(handle, name);
    // A null here means this libpq lacks the function. The error names the missing function, and
    // only calls that need it fail.
    if (!f)
        throw tv::DbError(tv::DbError::Kind::CantConnect, 0,
                          QStringLiteral("PostgreSQL 的客户端程序库 %1 太旧，缺少 %2：请安装较新的 libpq5。")
                              .arg(QLatin1String(kLibrary), QLatin1String(name)));
    return f;
}

}  // namespace

// Defines an extern "C" function with libpq's exact name and signature, so code compiled against
// libpq-fe.h calls it. The static pointer is looked up on the first call only. If libpqSymbol
// throws, the static stays uninitialised and the next call looks it up again. For example, the
// PQclear line becomes a void PQclear(PGresult* res) that calls the resolved pointer with res.
// Returning a void call is valid C++.
#define TV_LIBPQ(ret, name, params, args)                                             \
    extern "C" ret name params {                                                      \
        static const auto call = reinterpret_cast<ret(*) params>(libpqSymbol(#name)); \
        return call args;                                                             \
    }

// Each line repeats the header's parameter list as params and forwards the same names as args.
// Every libpq function the store calls needs its own line here.
TV_LIBPQ(int, PQcancel, (PGcancel * cancel, char *errbuf, int errbufsize), (cancel, errbuf, errbufsize))
TV_LIBPQ(void, PQclear, (PGresult * res), (res))
TV_LIBPQ(char *, PQcmdTuples, (PGresult * res), (res))
TV_LIBPQ(PGconn *, PQconnectdbParams, (const char* const *keywords, const char* const *values, int expand_dbname),
         (keywords, values, expand_dbname))
TV_LIBPQ(void, PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))
TV_LIBPQ(PQconninfoOption *, PQconninfoParse, (const char* conninfo, char **errmsg), (conninfo, errmsg))
TV_LIBPQ(int, PQconsumeInput, (PGconn * conn), (conn))
TV_LIBPQ(char *, PQdb, (const PGconn *conn), (conn))
TV_LIBPQ(int, PQenterPipelineMode, (PGconn * conn), (conn))
TV_LIBPQ(char *, PQerrorMessage, (const PGconn *conn), (conn))
TV_LIBPQ(char *, PQescapeIdentifier, (PGconn * conn, const char* str, size_t len), (conn, str, len))
TV_LIBPQ(int, PQexitPipelineMode, (PGconn * conn), (conn))
TV_LIBPQ(void, PQfinish, (PGconn * conn), (conn))
TV_LIBPQ(char *, PQfname, (const PGresult *res, int field_num), (res, field_num))
TV_LIBPQ(void, PQfreeCancel, (PGcancel * cancel), (cancel))
TV_LIBPQ(void, PQfreemem, (void* ptr), (ptr))
TV_LIBPQ(Oid, PQftype, (const PGresult *res, int field_num), (res, field_num))
TV_LIBPQ(PGcancel *, PQgetCancel, (PGconn * conn), (conn))
TV_LIBPQ(PGresult *, PQgetResult, (PGconn * conn), (conn))
TV_LIBPQ(int, PQgetisnull, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
TV_LIBPQ(int, PQgetlength, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
TV_LIBPQ(char *, PQgetvalue, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
TV_LIBPQ(char *, PQhost, (const PGconn *conn), (conn))
TV_LIBPQ(int, PQisBusy, (PGconn * conn), (conn))
TV_LIBPQ(int, PQnfields, (const PGresult *res), (res))
TV_LIBPQ(int, PQntuples, (const PGresult *res), (res))
TV_LIBPQ(int, PQpipelineSync, (PGconn * conn), (conn))
TV_LIBPQ(char *, PQport, (const PGconn *conn), (conn))
TV_LIBPQ(int, PQputCopyData, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))
TV_LIBPQ(int, PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
TV_LIBPQ(void, PQreset, (PGconn * conn), (conn))
TV_LIBPQ(char *, PQresultErrorField, (const PGresult *res, int fieldcode), (res, fieldcode))
TV_LIBPQ(char *, PQresultErrorMessage, (const PGresult *res), (res))
TV_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult *res), (res))
TV_LIBPQ(int, PQsendPrepare,
         (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid *paramTypes),
         (conn, stmtName, query, nParams, paramTypes))
TV_LIBPQ(int, PQsendQuery, (PGconn * conn, const char* query), (conn, query))
TV_LIBPQ(int, PQsendQueryParams,
         (PGconn * conn, const char* command, int nParams, const Oid *paramTypes, const char* const *paramValues,
          const int *paramLengths, const int *paramFormats, int resultFormat),
         (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
TV_LIBPQ(int, PQsendQueryPrepared,
         (PGconn * conn, const char* stmtName, int nParams, const char* const *paramValues, const int *paramLengths,
          const int *paramFormats, int resultFormat),
         (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
TV_LIBPQ(int, PQsetClientEncoding, (PGconn * conn, const char* encoding), (conn, encoding))
TV_LIBPQ(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg))
TV_LIBPQ(int, PQsocket, (const PGconn *conn), (conn))
TV_LIBPQ(ConnStatusType, PQstatus, (const PGconn *conn), (conn))
TV_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
TV_LIBPQ(unsigned char *, PQunescapeBytea, (const unsigned char *strtext, size_t *retbuflen), (strtext, retbuflen))
