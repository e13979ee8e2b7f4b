/*
 * Asks what to do when quitting or signing out while changes and uploads have not reached Drive:
 * wait, go ahead anyway, or cancel. The main constructor builds the layout and connects the
 * buttons. The AppDelegate and UserModel constructors add an answer callback that maps Answer to
 * their own enum, send count updates to showCount, and close the dialog when their question ends.
 * Wait keeps the dialog open and shows progress. Anyway only reports its answer.
 */
#include "app/core/ui/QuitPendingChangesDialog.h"

#include "app/core/AppDelegate.h"
#include "app/shared/UserModel.h"

#include <QApplication>
#include <algorithm>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QuitPendingChangesDialog::QuitPendingChangesDialog(Kind kind, int pendingChanges, int pendingUploads, QWidget* parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_initialCount(std::max(1, pendingChanges + pendingUploads))
    , m_currentCount(pendingChanges + pendingUploads)
{
    setObjectName(kind == Kind::quit ? QStringLiteral("quitPendingChangesDialog")
                                     : QStringLiteral("signOutPendingChangesDialog"));
    setWindowTitle(kind == Kind::quit ? tr("Quit") : tr("Sign Out"));
    setWindowModality(Qt::ApplicationModal);
    // The dialog deletes itself once closed, so no pointer to it may be used afterwards.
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
    m_informative = new QLabel(informativeText(kind, pendingChanges + pendingUploads), this);
    m_informative->setTextFormat(Qt::PlainText);
    m_informative->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, m_initialCount);
    m_progress->setTextVisible(false);
    // The bar stays hidden until Wait is chosen.
    m_progress->hide();

    auto* buttons = new QDialogButtonBox(this);
    m_wait = buttons->addButton(tr(kWaitTitle), QDialogButtonBox::AcceptRole);
    m_anyway = buttons->addButton(kind == Kind::quit ? tr(kQuitAnywayTitle) : tr(kSignOutAnywayTitle),
                                  QDialogButtonBox::DestructiveRole);
    m_cancel = buttons->addButton(tr(kCancelTitle), QDialogButtonBox::RejectRole);
    // Wait is the default, so Enter waits.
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

    showCount(pendingChanges, pendingUploads);

    connect(m_wait, &QPushButton::clicked, this, &QuitPendingChangesDialog::startWaiting);
    connect(m_anyway, &QPushButton::clicked, this, [this] {
        if (m_answer)
            m_answer(Answer::anyway);
    });
    // Escape and the window's close button are Cancel: the program goes on.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_answer)
            m_answer(Answer::cancel);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QuitPendingChangesDialog::QuitPendingChangesDialog(AppDelegate* delegate, int pendingChanges, int pendingUploads,
                                                   QWidget* parent)
    : QuitPendingChangesDialog(Kind::quit, pendingChanges, pendingUploads, parent)
{
    if (!delegate)
        return;
    answerTo([delegate](Answer answer) {
        delegate->answerQuitQuestion(answer == Answer::wait     ? AppDelegate::QuitAnswer::wait
                                     : answer == Answer::anyway ? AppDelegate::QuitAnswer::quitAnyway
                                                                : AppDelegate::QuitAnswer::cancel);
    });
    // Count updates from the delegate refresh the message and the progress bar.
    connect(delegate, &AppDelegate::pendingChangesChanged, this, &QuitPendingChangesDialog::showCount);
    connect(delegate, &AppDelegate::quitQuestionEnded, this, [this] {
        // Answered already: closing must not answer again.
        m_answer = nullptr;
        close();
    });
}

QuitPendingChangesDialog::QuitPendingChangesDialog(UserModel* accounts, int pendingChanges, int pendingUploads,
                                                   QWidget* parent)
    : QuitPendingChangesDialog(Kind::signOut, pendingChanges, pendingUploads, parent)
{
    if (!accounts)
        return;
    answerTo([accounts](Answer answer) {
        accounts->answerSignOutQuestion(answer == Answer::wait     ? UserModel::SignOutAnswer::wait
                                        : answer == Answer::anyway ? UserModel::SignOutAnswer::signOutAnyway
                                                                   : UserModel::SignOutAnswer::cancel);
    });
    connect(accounts, &UserModel::signOutPendingChanged, this, &QuitPendingChangesDialog::showCount);
    connect(accounts, &UserModel::signOutQuestionEnded, this, [this] {
        // As in the quit case, the callback is cleared before closing so the rejection caused by
        // close does not report a cancel.
        m_answer = nullptr;
        close();
    });
}

void QuitPendingChangesDialog::answerTo(std::function<void(Answer)> answer)
{
    m_answer = std::move(answer);
}

QString QuitPendingChangesDialog::message(int pendingChanges, int pendingUploads)
{
    QStringList lines;
    // The changes line shows for one change, for several, or when there are no uploads. Zero of
    // both still yields "0 changes…". With 0 changes and 2 uploads, only "2 uploads have not
    // finished." appears.
    if (pendingChanges == 1)
        lines << tr("1 change has not reached Google Drive yet.");
    else if (pendingChanges > 1 || pendingUploads <= 0)
        lines << tr("%1 changes have not reached Google Drive yet.").arg(pendingChanges);
    if (pendingUploads == 1)
        lines << tr("1 upload has not finished.");
    else if (pendingUploads > 1)
        lines << tr("%1 uploads have not finished.").arg(pendingUploads);
    return lines.join(QLatin1Char('\n'));
}

QString QuitPendingChangesDialog::informativeText(Kind kind, int pending)
{
    // The singular wording is used only when the combined pending count is exactly 1.
    if (kind == Kind::signOut) {
        if (pending == 1)
            return tr("Signing out now loses it. Wait sends it as soon as Google Drive answers, then signs out.");
        return tr("Signing out now loses them. Wait sends them as soon as Google Drive answers, then signs out.");
    }
    if (pending == 1)
        return tr("Quitting now loses it. Wait sends it as soon as Google Drive answers, then quits.");
    return tr("Quitting now loses them. Wait sends them as soon as Google Drive answers, then quits.");
}

QString QuitPendingChangesDialog::messageText() const
{
    return m_message->text();
}

QString QuitPendingChangesDialog::detailText() const
{
    return m_informative->text();
}

bool QuitPendingChangesDialog::isShowingProgress() const
{
    return m_progress->isVisible();
}

void QuitPendingChangesDialog::showCount(int pendingChanges, int pendingUploads)
{
    m_currentCount = pendingChanges + pendingUploads;
    m_message->setText(message(pendingChanges, pendingUploads));
    // Progress is the initial count minus the current count, clamped to the range. With 5 at first
    // and 2 now, the bar shows 3 of 5. A count above the initial one shows 0.
    m_progress->setValue(std::clamp(m_initialCount - m_currentCount, 0, m_initialCount));
}

void QuitPendingChangesDialog::startWaiting()
{
    // Wait is disabled after the first click, so the wait answer is sent only once.
    m_wait->setEnabled(false);
    // The one-item waiting text is chosen only when exactly one item remains.
    m_informative->setText(m_currentCount == 1 ? tr(kWaitingOneText) : tr(kWaitingText));
    m_progress->show();
    if (m_answer)
        m_answer(Answer::wait);
}
