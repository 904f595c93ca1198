#pragma once
// The application a window benchmark runs the real window in: Qt's offscreen
// platform unless one was chosen, and the window's control style.
#include <QApplication>
#include <QQuickStyle>

#include <cstdlib>
#include <string>
#include <utility>

class OffscreenApp {
public:
    explicit OffscreenApp(std::string name) : name_(std::move(name)), app_(prepared(argc_), argv_) {}
    QApplication& app() { return app_; }

private:
    // Set before the application exists.
    static int& prepared(int& argc) {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        return argc;
    }

    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
    QApplication app_;
};
