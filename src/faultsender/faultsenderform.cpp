/*
 * Builds the widgets and layouts of the crash dialog and gives them their texts. setupUi creates
 * everything top to bottom in nested layouts, then calls retranslateUi, then connects slots by
 * object name. The dialog's constructor runs it first and afterwards replaces the texts that hold
 * a program name. Widgets are children of the dialog and are deleted with it, so this class frees
 * none of them.
 */
#include "faultsenderform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

void FaultSender::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("FaultSender"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setModal(false);
    dialog->resize(370, 274);
    QSizePolicy dialogPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    dialog->setSizePolicy(dialogPolicy);
    // The width of 370 is the lower bound that fixSize starts from; a height of 0 leaves the
    // height to the contents.
    dialog->setMinimumSize(370, 0);

    // Made with the dialog as parent, this becomes its top layout. The inner layouts have no
    // parent until addLayout hands them over.
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(10, 2, 10, 10);
    vboxLayout2 = new QVBoxLayout();
    vboxLayout2->setObjectName(QStringLiteral("vboxLayout2"));
    vboxLayout2->setSpacing(1);

    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    // setContentsMargins takes all four sides, so the present ones are read first and only top and
    // bottom change. The rows below do likewise.
    const QMargins defaults = hboxLayout->contentsMargins();
    hboxLayout->setContentsMargins(defaults.left(), 5, defaults.right(), 10);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    const QMargins vertical = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(vertical.left(), vertical.top(), 10, vertical.bottom());
    iconLabel = new QLabel(dialog);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    // Equal minimum and maximum fix the label at 32 by 32, the size the dialog's constructor reads
    // to choose its pixmap.
    iconLabel->setMinimumSize(32, 32);
    iconLabel->setMaximumSize(32, 32);
    iconLabel->setAutoFillBackground(true);
    verticalLayout->addWidget(iconLabel);
    // Takes up the spare height below the icon, so that it stays at the top beside a text of
    // several lines.
    verticalLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    hboxLayout->addLayout(verticalLayout);
    topLabel = new QLabel(dialog);
    topLabel->setObjectName(QStringLiteral("topLabel"));
    QSizePolicy topPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    topPolicy.setHorizontalStretch(1);
    topLabel->setSizePolicy(topPolicy);
    // The text set later contains a line break tag, which plain text format would show literally.
    topLabel->setTextFormat(Qt::RichText);
    topLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    topLabel->setWordWrap(true);
    topLabel->setScaledContents(false);
    hboxLayout->addWidget(topLabel);
    vboxLayout2->addLayout(hboxLayout);

    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    vboxLayout2->addWidget(label_2);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    vboxLayout2->addWidget(label);

    hboxLayout_4 = new QHBoxLayout();
    hboxLayout_4->setObjectName(QStringLiteral("hboxLayout_4"));
    hboxLayout_4->setSpacing(12);
    hboxLayout_4->setContentsMargins(0, 5, 0, 0);
    plainTextEdit = new QPlainTextEdit(dialog);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed));
    plainTextEdit->setMinimumSize(0, 100);
    // Minimum and maximum height are both 100, so the field keeps its height and longer text
    // scrolls. 16777215 is Qt's largest widget size, so the width has no limit.
    plainTextEdit->setMaximumSize(16777215, 100);
    plainTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plainTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hboxLayout_4->addWidget(plainTextEdit);
    vboxLayout2->addLayout(hboxLayout_4);

    hboxLayout_5 = new QHBoxLayout();
    hboxLayout_5->setObjectName(QStringLiteral("hboxLayout_5"));
    hboxLayout_5->setSpacing(12);
    const QMargins fifth = hboxLayout_5->contentsMargins();
    hboxLayout_5->setContentsMargins(fifth.left(), 6, fifth.right(), 6);
    restartCheckBox = new QCheckBox(dialog);
    restartCheckBox->setObjectName(QStringLiteral("restartCheckBox"));
    restartCheckBox->setSizePolicy(dialogPolicy);
    // Only a starting state; the dialog's constructor checks or hides the box depending on the
    // program path.
    restartCheckBox->setChecked(false);
    hboxLayout_5->addWidget(restartCheckBox);
    vboxLayout2->addLayout(hboxLayout_5);

    hboxLayout1 = new QHBoxLayout();
    hboxLayout1->setObjectName(QStringLiteral("hboxLayout1"));
    const QMargins last = hboxLayout1->contentsMargins();
    hboxLayout1->setContentsMargins(last.left(), 0, last.right(), last.bottom());
    // Fills the free width while the progress bar is hidden, which keeps the buttons at the right
    // edge.
    hboxLayout1->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    progressBar = new QProgressBar(dialog);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    // Not seen by the user: the constructor hides the bar, and the send button sets it back to its
    // minimum before showing it.
    progressBar->setValue(24);
    hboxLayout1->addWidget(progressBar, 1);
    sendButton = new QPushButton(dialog);
    sendButton->setObjectName(QStringLiteral("sendButton"));
    sendButton->setFlat(false);
    hboxLayout1->addWidget(sendButton);
    dontSendButton = new QPushButton(dialog);
    dontSendButton->setObjectName(QStringLiteral("dontSendButton"));
    hboxLayout1->addWidget(dontSendButton);
    vboxLayout2->addLayout(hboxLayout1);

    gridLayout->addLayout(vboxLayout2, 0, 0, 1, 1);

    // Must follow the creation of all widgets, since it sets texts through their pointers.
    retranslateUi(dialog);
    // Finds children by object name and joins them to slots named on_NAME_SIGNAL: "sendButton" and
    // clicked lead to on_sendButton_clicked. Renaming a button or its slot on one side alone
    // breaks the link with no compile error, so names must be set before this call.
    QMetaObject::connectSlotsByName(dialog);
}

// The "%App name%" texts are placeholders that the dialog's constructor overwrites. Calling this
// again later would bring them back, so the real name would have to be set once more.
void FaultSender::retranslateUi(QDialog* dialog)
{
    // The context must match the one in the translation files, or the English text is shown.
    const auto tr = [](const char* text) { return QCoreApplication::translate("FaultSender", text); };
    dialog->setWindowTitle(tr("%App name%"));
    iconLabel->setText(QString());
    topLabel->setText(tr("<p>An internal error occurred.<br/>%App name% needs to be restarted for further use.</p>"));
    label_2->setText(tr("<span style=\"font-weight:600;\">Please, report to help us resolve the issue.</span><br/>"));
    label->setText(tr("Describe the actions that led to the error:"));
    restartCheckBox->setText(tr("Restart %App name% automatically"));
    sendButton->setText(tr("Send this report"));
    dontSendButton->setText(tr("Don't send"));
}

}
