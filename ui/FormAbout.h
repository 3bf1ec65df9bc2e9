// The About box: the program's name, version, copyright and licence.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

// Shown modelessly from the Help menu; OK and the close control hide it, it lives as long as the program.
class TAboutForm : public QWidget {
    Q_OBJECT

public:
    explicit TAboutForm(QWidget* parent = nullptr);

    void FormCreate();
    void OkButtonClick();
    // The window the box is centred on whenever it is opened.
    void CentreOn(const QWidget* window) { CentringWindow = window; }

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QWidget* Panel5 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel4 = nullptr;
    QLabel* Label4 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* OkButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<const QWidget> CentringWindow;
};
