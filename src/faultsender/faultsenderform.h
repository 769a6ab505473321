/*
 * Names the layouts and widgets of the crash dialog as plain pointers, which are null until
 * assigned, so nothing may be reached through them before setupUi has run. Forward declarations
 * are enough for pointers; code that uses a widget has to include its Qt header itself.
 */
#pragma once

class QCheckBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace Ui {

// The crash dialog's widgets, with the object names tests and the slots'
// by-name connections rely on.
class FaultSender
{
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QGridLayout* gridLayout = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* topLabel = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label = nullptr;
    QHBoxLayout* hboxLayout_4 = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QHBoxLayout* hboxLayout_5 = nullptr;
    QCheckBox* restartCheckBox = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* sendButton = nullptr;
    QPushButton* dontSendButton = nullptr;
};

}
