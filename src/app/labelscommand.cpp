#include "app/labelscommand.h"

#include "app/commandline.h"
#include "core/dictionaries/goodslabels.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "printing/labelprint.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

// Writes goods labels to a PDF file. Wrong use is caught before any login and returns
// kCommandMisused. The operator is logged in under 商品设置. The given codes are resolved to labels,
// the PDF is written, and the label count goes to the operator log.
int LabelsCommand::run(std::FILE* in, QString* message) {
    const QString usage = QStringLiteral(
        "用法: tallyvane --labels FILE.pdf --goods CODE[,CODE…] | --category CODE [--layout 40x30|50x30|a4-3x8|a4-3x11] "
        "[--copies N] --user NAME（口令从标准输入读入）");
    // This is true when both --goods and --category are given, or neither.
    if (file.isEmpty() || goods.isEmpty() == category.isEmpty()) {
        *message = usage;
        return kCommandMisused;
    }
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        *message = QStringLiteral("标签只能写成 .pdf 文件！");
        return kCommandMisused;
    }
    report::LabelOptions options;
    if (!layout.isEmpty()) options.layout = layout.trimmed().toLower();
    // An empty --layout leaves the LabelOptions default in place. Otherwise the word is trimmed
    // and lowercased, so "A4-3X8" is accepted.
    if (!report::LabelLayout::byWord(options.layout)) {
        QStringList words;
        for (const report::LabelLayout& l : report::LabelLayout::all()) words << l.word;
        *message = QStringLiteral("版式只能是 %1！").arg(words.join(QStringLiteral("、")));
        return kCommandMisused;
    }
    if (!copies.isEmpty()) {
        bool ok = false;
        options.copies = copies.toInt(&ok);
        // Non-numeric text such as "abc" fails toInt, and so do 0 and 100.
        if (!ok || options.copies < 1 || options.copies > 99) {
            *message = QStringLiteral("份数只能是 1 到 99！");
            return kCommandMisused;
        }
    }
    Session session;
    if (const int refused =
            loginForCommand(session, in, user, database, QStringLiteral("商品设置"), QStringLiteral("打印标签"), message))
        return refused;
    try {
        QStringList unknown;
        // A category code is passed as a one-element list to the same lookup. "A,,B" splits to A
        // and B.
        const QStringList codes = goods.isEmpty() ? QStringList{category} : goods.split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QList<GoodsLabel> labels = GoodsLabels::ofGoods(session.db_conn(), codes, &unknown);
        // A single unknown code refuses the whole run, and no file is written.
        if (!unknown.isEmpty()) {
            *message = QStringLiteral("商品编码 %1 不存在！").arg(unknown.join(QStringLiteral("、")));
            return kCommandRefused;
        }
        if (labels.isEmpty()) {
            *message = QStringLiteral("没有可打印的标签");
            return kCommandRefused;
        }
        options.company = session.params.sys_company;
        const QString target = QFileInfo(file).absoluteFilePath();
        if (!report::exportLabelsPdf(labels, options, target)) {
            *message = QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target));
            return kCommandRefused;
        }
        // The count is labels times copies. For example, 4 labels with --copies 3 gives 12, used
        // in both the log and the message.
        const int count = int(labels.size()) * options.copies;
        log_action(session, QStringLiteral("标签打印 %1 张").arg(count));
        *message = QStringLiteral("已写出 %1 张标签到 %2").arg(count).arg(QDir::toNativeSeparators(target));
        return kCommandDone;
    } catch (const std::exception& e) {
        *message = QString::fromUtf8(e.what()).simplified();
        return kCommandRefused;
    }
}

}  // namespace tv
