/*
 * Computes ICU confusable skeletons for comparing look-alike texts, using one spoof checker that
 * is opened on first use and kept for the life of the process.
 */
#include "core/terms/confusable.h"

#include <unicode/uspoof.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tv {

namespace {

struct SpoofCloser {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
};

// One checker for the process: its skeleton function only reads it once it is made.
const USpoofChecker* checker() {
    // A function-local static is initialised once, even when callers arrive concurrently. If the
    // open throws, the static stays uninitialised and the next call tries again.
    static const std::unique_ptr<USpoofChecker, SpoofCloser> c = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<USpoofChecker, SpoofCloser> made(uspoof_open(&status));
        if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU spoof checker: ") + u_errorName(status));
        return made;
    }();
    return c.get();
}

}  // namespace

QString confusableSkeleton(const QString& text) {
    if (text.isEmpty()) return text;
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    // Twice the input length plus some slack is the first guess. On overflow, ICU returns the
    // needed length in n, and the call is repeated with a buffer of that size.
    std::vector<UChar> out(size_t(text.size()) * 2 + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uspoof_getSkeleton(checker(), 0, src, int32_t(text.size()), out.data(), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(n));
        status = U_ZERO_ERROR;
        n = uspoof_getSkeleton(checker(), 0, src, int32_t(text.size()), out.data(), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU skeleton: ") + u_errorName(status));
    return QString(reinterpret_cast<const QChar*>(out.data()), n);
}

}  // namespace tv
