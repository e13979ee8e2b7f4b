#include "app/core/ui/QuitPendingChangesDialog.h"

#include "app/core/AppDelegate.h"

#include <QApplication>
#include <algorithm>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QuitPendingChangesDialog::QuitPendingChangesDialog(AppDelegate* delegate, int pendingChanges, QWidget* parent)
    : QDialog(parent), m_delegate(delegate), m_initialCount(std::max(1, pendingChanges))
{
    setObjectName(QStringLiteral("quitPendingChangesDialog"));
    setWindowTitle(tr("Quit"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);

    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_message->setWordWrap(true);
    m_informative = new QLabel(informativeText(pendingChanges), this);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, m_initialCount);
    m_progress->setTextVisible(false);
    m_progress->hide();

    auto* buttons = new QDialogButtonBox(this);
    m_wait = buttons->addButton(tr(kWaitTitle), QDialogButtonBox::AcceptRole);
    m_quitAnyway = buttons->addButton(tr(kQuitAnywayTitle), QDialogButtonBox::DestructiveRole);
    m_cancel = buttons->addButton(tr(kCancelTitle), QDialogButtonBox::RejectRole);
    m_wait->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_message);
    texts->addWidget(m_informative);
    texts->addWidget(m_progress);
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    showCount(pendingChanges);

    connect(m_wait, &QPushButton::clicked, this, &QuitPendingChangesDialog::startWaiting);
    connect(m_quitAnyway, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->answerQuitQuestion(AppDelegate::QuitAnswer::quitAnyway);
    });
    // Escape and the window's close button are Cancel: the program goes on.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_delegate)
            m_delegate->answerQuitQuestion(AppDelegate::QuitAnswer::cancel);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (m_delegate) {
        connect(m_delegate, &AppDelegate::pendingChangesChanged, this, &QuitPendingChangesDialog::showCount);
        connect(m_delegate, &AppDelegate::quitQuestionEnded, this, [this] {
            // Answered already: closing must not answer again.
            m_delegate = nullptr;
            close();
        });
    }
}

QString QuitPendingChangesDialog::message(int pendingChanges)
{
    if (pendingChanges == 1)
        return tr("1 change has not reached Google Drive yet.");
    return tr("%1 changes have not reached Google Drive yet.").arg(pendingChanges);
}

QString QuitPendingChangesDialog::informativeText(int pendingChanges)
{
    if (pendingChanges == 1)
        return tr("Quitting now loses it. Wait sends it as soon as Google Drive answers, then quits.");
    return tr("Quitting now loses them. Wait sends them as soon as Google Drive answers, then quits.");
}

QString QuitPendingChangesDialog::messageText() const
{
    return m_message->text();
}

bool QuitPendingChangesDialog::isShowingProgress() const
{
    return m_progress->isVisible();
}

void QuitPendingChangesDialog::showCount(int pendingChanges)
{
    m_message->setText(message(pendingChanges));
    m_progress->setValue(std::clamp(m_initialCount - pendingChanges, 0, m_initialCount));
}

void QuitPendingChangesDialog::startWaiting()
{
    m_wait->setEnabled(false);
    m_informative->setText(tr(kWaitingText));
    m_progress->show();
    if (m_delegate)
        m_delegate->answerQuitQuestion(AppDelegate::QuitAnswer::wait);
}
