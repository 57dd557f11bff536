#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <memory>

class TAppHintN;
class WendrixError;

// The program's application object: it gives the window its look-alike fonts
// and balloon hints, and it is the one place where the errors that platform
// operations raise are caught and shown.
class TApplication : public QApplication {
    Q_OBJECT

  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title);

    TAppHintN& Hints() const { return *hints_; }

    // Runs one command handler. An error it raises is shown in the error box
    // and the program goes on; work the user cancelled ends it quietly. True
    // when the handler ran to its end.
    bool RunHandler(const std::function<void()>& handler);
    void ShowException(const WendrixError& error);

    // The message with a full stop added, unless it already ends in a
    // character that sorts at or before "." in code page 932.
    static QString ErrorBoxText(const QString& message);

  private:
    QString title_;
    std::unique_ptr<TAppHintN> hints_;
};
