#pragma once
// Answers the program's next folder dialog (Download, Export) as a user does: once the dialog
// is in front with the typing in its name field, the folder's path is typed and Return
// pressed. Typing before that would go elsewhere for a user, and the dialog then reads the
// keys differently. `whileOpen`, if given, runs once the dialog is ready, before the typing.
// Gives up after ten seconds, cancelling the dialog, so a test never hangs in it. Needs a
// display of its own: another test's window could take the focus away.

#include "app/shared/ui/DestinationFolderDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

#include <memory>

namespace dt::test::views {

struct FolderDialogAnswer {
    bool answered = false;  // the folder was typed and Return pressed
    bool gaveUp = false;    // the dialog never took the typing: cancelled
    QString startedIn;      // the folder the dialog opened on
    QString acceptLabel;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
};

inline std::shared_ptr<FolderDialogAnswer> answerFolderDialog(const QString& folder,
                                                               std::function<void()> whileOpen = {})
{
    auto answer = std::make_shared<FolderDialogAnswer>();
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(10000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, answer, deadline, whileOpen] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() != QLatin1String(DestinationFolderDialog::kObjectName))
            dialog = nullptr;
        auto* field = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        const bool ready = field && dialog->isActiveWindow() && field->hasFocus();
        if (!ready && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!ready) {
            answer->gaveUp = true;
            if (dialog)
                dialog->reject();
            return;
        }
        answer->startedIn = dialog->directory().absolutePath();
        answer->acceptLabel = dialog->labelText(QFileDialog::Accept);
        answer->fileMode = dialog->fileMode();
        if (whileOpen)
            whileOpen();
        QTest::keyClicks(field, QDir::toNativeSeparators(folder));
        QTest::keyClick(field, Qt::Key_Return);
        answer->answered = true;
    });
    poll->start(20);
    return answer;
}

}  // namespace dt::test::views
