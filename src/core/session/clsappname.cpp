/*
 * Holds the product's identity texts, which the constructor sets to built-in values. GetAppInfo
 * may overwrite the first seven of them from the identity file in the program folder. decodeLines
 * turns that file's bytes into lines, reading them as UTF-8 first and as GB18030 when that fails.
 * The English company text m_coE is never read from the file.
 */
#include "core/session/clsappname.h"

#include "core/session/programfolder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace tv {

ClsAppname::ClsAppname()
    : m_appname(QStringLiteral("Quillmere 物资进出管理系统")),
      m_appVer(QStringLiteral("V3.1")),
      m_co(QStringLiteral("Quillmere 软件工作室")),
      m_email(QStringLiteral("support@quillmere.example")),
      m_tel(QStringLiteral("010-0000 0000")),
      m_add(QStringLiteral("Quillmere 软件工作室 客户服务部")),
      m_home(QStringLiteral("https://quillmere.example")),
      m_coE(QStringLiteral("QUILLMERE")) {}

QStringList ClsAppname::decodeLines(const QByteArray& bytes) {
    QString text;
    {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError()) {
            QStringDecoder gb("GB18030");
            // When no GB18030 codec is available, the UTF-8 result stays, replacement characters
            // included.
            if (gb.isValid()) text = gb(bytes);
        }
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    if (text.isEmpty()) return {};
    QStringList lines = text.split('\n');
    if (lines.last().isEmpty()) lines.removeLast();  // the final line break
    for (QString& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    while (lines.size() > 13) lines.removeLast();
    return lines;
}

void ClsAppname::GetAppInfo() {
    QFile f(QDir(programFolder()).filePath(QStringLiteral("appreadme.txt")));
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
    const QStringList lines = decodeLines(f.readAll());
    QString* targets[] = {&m_appname, &m_appVer, &m_co, &m_email, &m_tel, &m_add, &m_home};
    // Lines past the seventh are ignored, and a shorter file leaves the later fields at their
    // defaults: a three-line file sets only the name, version and company.
    for (int i = 0; i < lines.size() && i < 7; ++i) *targets[i] = lines.at(i);
}

}  // namespace tv
