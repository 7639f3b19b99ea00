#include "app/keyringvault.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tv {

namespace {

const QString kKeyringService = QStringLiteral("Quillmere");
constexpr int kWaitMs = 5000;

// Runs the job to its end (or the wait's); false when it did not finish in time.
bool runToEnd(QKeychain::Job& job) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished) loop.exec();
    return finished;
}

}  // namespace

std::optional<QString> KeyringVault::read(const QString& service) {
    QKeychain::ReadPasswordJob job(kKeyringService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(service);
    if (!runToEnd(job) || job.error() != QKeychain::NoError) return std::nullopt;
    return job.textData();
}

std::optional<Refusal> KeyringVault::write(const QString& service, const QString& password) {
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setAutoDelete(false);
    // Never the plain-text fallback file: a password is kept in a keyring or not at all.
    job.setInsecureFallback(false);
    job.setKey(service);
    job.setTextData(password);
    if (!runToEnd(job)) return refused(QStringLiteral("桌面钥匙环没有应答"));
    if (job.error() != QKeychain::NoError) return refused(job.errorString());
    return std::nullopt;
}

bool KeyringVault::remove(const QString& service) {
    QKeychain::DeletePasswordJob job(kKeyringService);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(service);
    return runToEnd(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

}  // namespace tv
