#include "help.h"

#include "resource_library.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>

namespace {
std::uint16_t gContext = 150;
CHelpRecorder* gRecorder = nullptr;
} // namespace

QString CHelp::Directory() {
    const char* overridden = std::getenv("QX_HELP_DIR");
    if (overridden != nullptr && *overridden != '\0')
        return QString::fromLocal8Bit(overridden);
    return QString::fromStdString(ProgramDirectory()) + "/help";
}

QString CHelp::PagePath(std::uint16_t context) {
    return Directory() + "/" + QString::number(context) + ".html";
}

bool CHelp::Open(std::uint16_t context) {
    const QString page = PagePath(context);
    if (!QFileInfo::exists(page))
        return false;
    if (gRecorder != nullptr) {
        gRecorder->Opened.push_back(context);
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

std::uint16_t CHelp::Context() {
    return gContext;
}
void CHelp::SetContext(std::uint16_t context) {
    gContext = context;
}

CHelpRecorder::CHelpRecorder() : Previous(gRecorder) {
    gRecorder = this;
}
CHelpRecorder::~CHelpRecorder() {
    gRecorder = Previous;
}
CHelpRecorder* CHelpRecorder::Current() {
    return gRecorder;
}
