#pragma once
// The window's content as the program shows it, on the real models of the running
// application (accounts, fake Drive and sign-in server, connectivity by hand, see
// AppCoreFixture.h), in a real window. Pointer input goes to the window, as the platform
// delivers it, so Qt picks the receiver the way it does for a user. The browser of a
// sign-in is played by the test: it only records the addresses it is asked to open.

#include "app/chrome/ui/ContentView.h"
#include "app/chrome/ui/PageContainer.h"
#include "app/chrome/ui/SideBar.h"
#include "driveaccess/KQAuthorizations.h"
#include "driveaccess/KQAuthorizationsRedirectURI.h"
#include "platform/BundleInfo.h"
#include "tests/app/core/AppCoreFixture.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWindow>

#include <memory>

namespace dt::test::views {

inline constexpr const char* kClientPrefix = "123456789012-abcdefghijklmnopqrstuvwxyz012345";

class ChromeViewsTest : public dt::test::app::AppCoreTest {
protected:
    void SetUp() override
    {
        // Before the account coordinator reads the program's client.
        qputenv(platform::kClientIdVariable, kClientPrefix);
        // The connectivity monitor starts on first use and reports only from then on: start
        // it first, so that the connectivity the test sets is delivered at once.
        installManualNetwork();
        (void)GDatabaseManager::areWeConnected();
        AppCoreTest::SetUp();
        server.setClientId(QString::fromLatin1(kClientPrefix) + platform::kInstalledClientIdSuffix);
        KQAuthorizations::setIssuer(server.issuer());
        KQAuthorizations::setBrowserOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    void TearDown() override
    {
        window.reset();
        KQAuthorizationsRedirectURI::shared().setAuthHolder(nullptr);
        AppCoreTest::TearDown();
    }

    // The application model with its accounts, then the window's content on it.
    ContentView* showContentView(const QSize& size = QSize(1200, 800))
    {
        startModel();
        auto* view = new ContentView();
        show(view, size);
        return view;
    }

    // Shows `widget` as this test's window, at the screen's top-left corner, out of the way
    // of the display's real pointer.
    void show(QWidget* widget, const QSize& size)
    {
        window.reset(widget);
        pointerInWindow = false;
        widget->move(0, 0);
        widget->resize(size);
        widget->show();
        ASSERT_TRUE(waitUntil([&] { return widget->windowHandle() && widget->windowHandle()->isExposed(); }));
        ASSERT_TRUE(waitUntil([&] { return widget->size() == size; }));
    }

    void resizeWindow(const QSize& size)
    {
        window->resize(size);
        ASSERT_TRUE(waitUntil([&] { return window->size() == size; }));
    }

    // Where `local` of `widget` lies in the window.
    QPointF inWindow(const QWidget* widget, const QPoint& local) const
    {
        return QPointF(widget->mapTo(window.get(), local));
    }

    void sendMouse(QEvent::Type type, const QPointF& position, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The platform announces the pointer's arrival in a window before its first move.
        if (!pointerInWindow) {
            pointerInWindow = true;
            QEnterEvent enter(position, position, window->mapToGlobal(position));
            QCoreApplication::sendEvent(window->windowHandle(), &enter);
        }
        QMouseEvent event(type, position, position, window->mapToGlobal(position), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &event);
    }

    // A click at `local` of `widget` (its centre without one), delivered to the window.
    void click(const QWidget* widget, std::optional<QPoint> local = std::nullopt)
    {
        const QPointF at = inWindow(widget, local.value_or(widget->rect().center()));
        sendMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    void movePointer(const QWidget* widget, const QPoint& local)
    {
        sendMouse(QEvent::MouseMove, inWindow(widget, local), Qt::NoButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // The widget a click at `local` of `widget` would go to.
    QWidget* receiverAt(const QWidget* widget, const QPoint& local) const
    {
        return window->childAt(inWindow(widget, local).toPoint());
    }

    // Plays the browser: the sign-in page of the fake server answers at once with the
    // redirect, which the program then receives.
    bool finishSignIn(const QUrl& authorizationUrl)
    {
        QNetworkRequest request(authorizationUrl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(browser.get(request));
        if (!waitUntil([&] { return reply->isFinished(); }))
            return false;
        return KQAuthorizationsRedirectURI::shared().resume(QUrl::fromEncoded(reply->rawHeader("Location")));
    }

    ContentView* contentView() const { return static_cast<ContentView*>(window.get()); }

    std::unique_ptr<QWidget> window;
    QList<QUrl> opened;
    QNetworkAccessManager browser;
    bool pointerInWindow = false;
};

}  // namespace dt::test::views
