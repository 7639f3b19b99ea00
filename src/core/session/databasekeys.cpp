#include "core/session/databasekeys.h"

#include "core/session/appsettings.h"
#include "core/session/passwordvault.h"
#include "store/databasebuilder.h"
#include "store/dberror.h"
#include "store/privatefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tv {

namespace {

// The file's place as the kept keys name it: its folder's real path (links resolved) and its name.
QString placeName(const QString& file) {
    const QFileInfo fi(file);
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? fi.absolutePath() : folder) + '/' + fi.fileName());
}

QString keyringEntry(const QString& place) { return QStringLiteral("database-key:") + place; }

QString keyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quillmere/keys");
}

QString keyFileOf(const QString& place) {
    const QByteArray hash = QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return keyFolder() + '/' + QString::fromLatin1(hash) + QStringLiteral(".key");
}

// What is kept for a file: its key and, while a change of key is under way, the key before it.
struct Kept {
    QString key;
    QString previous;
    bool inKeyring = false;
};

// The keyring entry holds the key and, on a second line, the previous one.
QByteArray keyringText(const Kept& k) { return (k.key + (k.previous.isEmpty() ? QString() : '\n' + k.previous)).toUtf8(); }

// The key file: a line naming the file (for the person who finds it), then key= and previous= lines.
QByteArray keyFileText(const QString& place, const Kept& k) {
    QByteArray out = "# Quillmere 数据库密钥 / database key\n";
    out += "file=" + place.toUtf8() + '\n';
    out += "key=" + k.key.toUtf8() + '\n';
    if (!k.previous.isEmpty()) out += "previous=" + k.previous.toUtf8() + '\n';
    return out;
}

Kept readKept(const QString& place) {
    Kept k;
    if (PasswordVault* vault = PasswordVault::instance()) {
        if (const std::optional<QString> text = vault->read(keyringEntry(place)); text && !text->isEmpty()) {
            const QStringList lines = text->split('\n');
            k.key = lines.value(0);
            k.previous = lines.value(1);
            k.inKeyring = true;
            return k;
        }
    }
    QFile f(keyFileOf(place));
    if (!f.open(QIODevice::ReadOnly)) return k;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("key="))) k.key = line.mid(4);
        else if (line.startsWith(QLatin1String("previous="))) k.previous = line.mid(9);
    }
    return k;
}

// Keeps `k` for the place: in the keyring when one takes it (and then no key file is left behind),
// else in the key file.
std::optional<Refusal> writeKept(const QString& place, const Kept& k) {
    if (PasswordVault* vault = PasswordVault::instance()) {
        if (!vault->write(keyringEntry(place), QString::fromUtf8(keyringText(k)))) {
            QFile::remove(keyFileOf(place));
            return std::nullopt;
        }
    }
    if (!QDir().mkpath(keyFolder())) return refused(QStringLiteral("无法建立密钥文件夹 %1").arg(keyFolder()));
    QFile::setPermissions(keyFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    try {
        privatefile::write(keyFileOf(place), keyFileText(place, k));
    } catch (const DbError& e) {
        return refused(e.message());
    }
    return std::nullopt;
}

}  // namespace

QString DatabaseKeys::generate() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

QString DatabaseKeys::shared() { return AppSettings::databaseKey(); }

QString DatabaseKeys::kept(const QString& file) { return readKept(placeName(file)).key; }

std::optional<Refusal> DatabaseKeys::keep(const QString& file, const QString& key) {
    Kept k;
    k.key = key;
    return writeKept(placeName(file), k);
}

void DatabaseKeys::forget(const QString& file) {
    const QString place = placeName(file);
    if (PasswordVault* vault = PasswordVault::instance()) vault->remove(keyringEntry(place));
    QFile::remove(keyFileOf(place));
}

QString DatabaseKeys::placeOf(const QString& file) {
    const QString place = placeName(file);
    const Kept k = readKept(place);
    if (k.key.isEmpty()) return {};
    return k.inKeyring ? QStringLiteral("桌面钥匙环") : QDir::toNativeSeparators(keyFileOf(place));
}

namespace {

// The keys to try, from what is kept (read once: the keyring may take its time to answer).
QStringList candidatesOf(const Kept& k, const QStringList& more) {
    QStringList out;
    for (const QString& key : QStringList{k.key, k.previous} + more + QStringList{DatabaseKeys::shared()})
        if (!key.isEmpty() && !out.contains(key)) out << key;
    return out;
}

}  // namespace

QStringList DatabaseKeys::candidates(const QString& file, const QStringList& more) {
    return candidatesOf(readKept(placeName(file)), more);
}

DatabaseKeys::Opened DatabaseKeys::open(const QString& file, const Connection::Options& options, const QStringList& more,
                                        bool remember) {
    const Kept k = readKept(placeName(file));
    const QStringList keys = candidatesOf(k, more);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        try {
            Opened opened{Connection::open(file, keys[i], options), keys[i]};
            // A key found another way than as the file's own is kept for it now; the shared key never
            // is (a file on it is offered a key of its own instead).
            if (remember && keys[i] != k.key && !isShared(keys[i])) keep(file, keys[i]);
            return opened;
        } catch (const DbError& e) {
            if (e.kind() != DbErrorKind::NotADatabaseOrWrongKey || i + 1 == keys.size()) throw;
        }
    }
    throw DbError(DbErrorKind::NotADatabaseOrWrongKey, 0, QStringLiteral("数据文件口令错误或不是数据文件: %1").arg(file));
}

Refusable<QString> DatabaseKeys::create(const QString& file, bool demo, const QDate& today, const QString& key) {
    if (QFileInfo::exists(file)) return refused(QStringLiteral("文件已存在，未改写: %1").arg(file));
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) return refused(QStringLiteral("无法建立文件夹 %1").arg(folder));
    const QString newKey = key.isEmpty() ? generate() : key;
    // Kept before anything is written under it: a file is never left without its key.
    if (std::optional<Refusal> r = keep(file, newKey)) return *r;
    const QString part = file + QStringLiteral(".part");
    try {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        DatabaseBuilder::createDelivered(part, newKey, AppSettings::initialPassword(), today);
        if (demo) DatabaseBuilder::addDemoData(*Connection::open(part, newKey), today);
        // Only a complete database takes the final name.
        if (!QFile::rename(part, file))
            throw std::runtime_error(QStringLiteral("无法写入 %1").arg(file).toStdString());
    } catch (const std::exception& e) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        forget(file);
        return refused(QString::fromUtf8(e.what()));
    }
    return newKey;
}

std::optional<Refusal> DatabaseKeys::change(Connection& conn, const QString& file, const QString& key) {
    const QString place = placeName(file);
    const Kept before = readKept(place);
    const QString old = before.key.isEmpty() ? shared() : before.key;
    if (key == old) return refused(QStringLiteral("新密钥与原密钥相同"));
    Kept during;
    during.key = key;
    during.previous = old;
    if (std::optional<Refusal> r = writeKept(place, during)) return r;
    try {
        conn.changeKey(key);
    } catch (const std::exception& e) {
        // Back to what was kept (nothing, for a file on the shared key).
        if (before.key.isEmpty()) forget(file);
        else writeKept(place, before);
        return refused(QString::fromUtf8(e.what()));
    }
    Kept after;
    after.key = key;
    writeKept(place, after);  // the previous key stays as a second try when this fails
    return std::nullopt;
}

QString DatabaseKeys::forSheet(const QString& key) {
    static const QRegularExpression raw(QStringLiteral("^x'([0-9a-fA-F]{64})'$"));
    const QRegularExpressionMatch m = raw.match(key);
    if (!m.hasMatch()) return key;
    const QString hex = m.captured(1).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4) groups << hex.mid(i, 4);
    return groups.join(' ');
}

QString DatabaseKeys::fromTyped(const QString& typed) {
    QString t = typed.trimmed();
    if (t.startsWith(QLatin1String("x'"), Qt::CaseInsensitive) && t.endsWith('\'')) t = t.mid(2, t.size() - 3);
    QString digits = t;
    digits.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (hex.match(digits).hasMatch()) return QStringLiteral("x'%1'").arg(digits.toLower());
    return typed;
}

DatabaseKeys::Sheet DatabaseKeys::sheet(const QString& file, const QString& key, const QDate& today) {
    Sheet s;
    s.title = QStringLiteral("数据库密钥恢复单");
    s.before << QStringLiteral("数据文件：%1").arg(QDir::toNativeSeparators(file))
             << QStringLiteral("日期：%1").arg(today.toString(QStringLiteral("yyyy年M月d日")))
             << QString()
             << QStringLiteral("这个数据文件和它的备份都用下面的密钥加密。没有这个密钥，"
                               "备份或复制到别的电脑上的数据文件都无法打开，本程序的开发者也无法打开。")
             << QStringLiteral("密钥：");
    const QString place = placeOf(file);
    s.after << QString();
    if (isShared(key))
        s.after << QStringLiteral("这是以前的数据文件共用的公开口令，谁拿到文件都能打开：请按“更换密钥”换上这个文件自己的密钥。");
    else
        s.after << (place.isEmpty() ? QStringLiteral("本机未保存这个密钥。") : QStringLiteral("本机把密钥保存在：%1").arg(place));
    s.after
            << QStringLiteral("在别的电脑上打开这个数据文件或它的备份时，程序会请您输入密钥：照上面抄入即可（空格可以不输）。")
            << QStringLiteral("请把这张恢复单打印或保存下来，和备份分开放在安全的地方；不要和数据文件放在一起。")
            << QStringLiteral("更换密钥后会得到新的恢复单；更换之前的备份仍要用这一张上的密钥打开。");
    s.key = forSheet(key);
    return s;
}

QString DatabaseKeys::Sheet::text() const {
    QStringList lines{title, QString()};
    lines << before << QStringLiteral("    ") + key << after;
    return lines.join('\n') + '\n';
}

Refusable<QString> DatabaseKeys::readKeyFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return refused(QStringLiteral("无法读取密钥文件 %1：%2").arg(path, f.errorString()));
    QString line = QString::fromUtf8(f.readLine());
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) return refused(QStringLiteral("密钥文件的第一行是空的：%1").arg(path));
    return line;
}

}  // namespace tv
