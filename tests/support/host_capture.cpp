// Capturing host hooks for tests.
#include "tests/support/host_capture.h"

namespace kvl::test {

// Routes the host's hooks into the capture installed last, which free functions can reach only
// through this shared pointer. Terminal text and messages are appended to it as UTF-8, while both
// kinds of stop throw and so never return to their caller.
HostCapture* activeCapture = nullptr;

namespace {

void captureWrite(StrView text) {
    if (activeCapture) activeCapture->terminal += toUtf8(text);
}
void captureMessage(StrView text) {
    if (activeCapture) activeCapture->messages.push_back(toUtf8(text));
}
void captureFatal(StrView text, int status) {
    throw StopCalled{toUtf8(text), status};
}
void captureEnd(int status) {
    throw StopCalled{"", status};
}

}  // namespace

void HostCapture::install() {
    activeCapture = this;
    // The host now points into this object, so uninstall() has to run before the capture is
    // destroyed.
    host.clock = &clock;
    host.writeTerminal = captureWrite;
    host.showMessage = captureMessage;
    host.fatalStop = captureFatal;
    host.endProgram = captureEnd;
}

void HostCapture::uninstall() {
    resetHost();
    activeCapture = nullptr;
}

}  // namespace kvl::test
