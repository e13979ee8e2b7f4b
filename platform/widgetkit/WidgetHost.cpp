/*
 * Runs each widget instance in its own top-level window and keeps the instances stored in the
 * defaults. start() or addWidget() creates a State, places the window and shows a placeholder or
 * snapshot. requestTimeline() then asks the kind's provider, and the answer is posted back to the
 * main thread and passed to receiveTimeline(). That method sorts the entries and sets reloadAt,
 * and arm() starts the widget's single-shot timer for whichever comes first: the next entry or the
 * reload. wake() shows every entry that is due and then reloads or re-arms. Answers are matched by
 * per-widget request and snapshot counters, so stale ones are dropped.
 */
#include "platform/widgetkit/WidgetHost.h"

#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/WidgetCenter.h"
#include "platform/intents/INExtension.h"
#include "platform/intents/INOptionsProviding.h"
#include "platform/widgetkit/WidgetConfigurationDialog.h"

#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace platform::widgetkit {

namespace {

// Gap between a widget and the screen edge, and between widgets stacked by freePosition().
constexpr int kScreenMargin = 16;
// An atEnd timeline without entries never ends by itself; it is asked for again after this.
constexpr qint64 kEmptyTimelineRetrySeconds = 5 * 60;

// The window of one widget: frameless, below the others, moved by dragging its background.
class WidgetWindow : public QWidget {
public:
    // Called with the new top-left only while the window is visible, so the move() made before
    // show() in createWindow() is not reported and saved.
    std::function<void(const QPoint&)> moved;
    std::function<void(const QPoint&)> menuRequested;

    // Parentless, so the host deletes these windows itself. Tool keeps the window out of the
    // ordinary application window list.
    WidgetWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
    {
        // Closing only hides the window; removeWidget() and the destructor are what delete it.
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    // A left press on any part of the window that does not take the event hands the drag to the
    // window manager; the resulting move arrives through moveEvent().
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

    // The menu is placed at the global cursor position; without a callback the event is ignored.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (menuRequested)
            menuRequested(event->globalPos());
    }

    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (moved && isVisible())
            moved(pos());
    }
};

// Null when the application is not running on X11, which turns setDesktopHints() into a no-op.
xcb_connection_t* x11Connection()
{
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

// A blocking round trip to the X server. The reply is allocated by xcb and released with free();
// on failure the result is XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Asked of the window manager before the window is mapped, which is when it reads them: on
// every desktop, out of the task bar and the pager. Qt merges its own states into ours.
void setDesktopHints(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // winId() creates the native window if none exists yet, so the properties can be set before
    // show() maps it.
    const auto id = xcb_window_t(window.winId());
    // In the EWMH desktop property, this value means every desktop.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t states[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, 2, states);
    xcb_flush(connection);
}

// Any overlap with any screen counts, so a widget left partly on screen keeps its position; one
// whose screen is gone gets a new one.
bool onSomeScreen(const QRect& frame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](QScreen* screen) { return screen->geometry().intersects(frame); });
}

}  // namespace

// Everything the host holds for one widget; shared_ptr so that a State looked up by id survives a
// removal that happens during the call.
struct WidgetHost::State {
    WidgetInstance record;
    WidgetWindow* window = nullptr;
    QWidget* content = nullptr;
    // The entry on display; kept even while there is no window, so createWindow() can build its
    // content later.
    std::shared_ptr<const TimelineEntry> shown;
    std::optional<Timeline> timeline;
    // Index of the first entry in timeline not yet shown.
    qsizetype nextEntry = 0;
    QDateTime reloadAt;       // invalid: none due
    bool requesting = false;  // a timeline request is out
    bool requestAgain = false;
    // Incremented for each request and by storeConfiguration(); an answer carrying an older number
    // is dropped.
    quint64 request = 0;  // the newest request, for its answer to be recognised
    // Same scheme for addWidget()'s snapshot; a timeline with entries or a configuration change
    // also advances it, so a late snapshot cannot cover newer content.
    quint64 snapshot = 0;
    // Count of requests sent, reported by timelineRequests().
    int requests = 0;
    QTimer* timer = nullptr;
    QPointer<WidgetConfigurationDialog> dialog;
};

// The default clock is real UTC time; setClock() can replace it.
WidgetHost::WidgetHost(QList<WidgetConfiguration> configurations, UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      m_configurations(std::move(configurations)),
      m_defaults(defaults),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    // Debounces saves while windows are being dragged: each move restarts the 250 ms wait.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(250);
    connect(m_saveTimer, &QTimer::timeout, this, &WidgetHost::save);
}

WidgetHost::~WidgetHost()
{
    // Writes a debounced save that has not run yet, so the last drag is not lost.
    if (m_saveTimer->isActive())
        save();
    if (m_exported)
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(WidgetCenter::kObjectPath));
    // Windows have no QObject parent and dialogs are top-level, so both are deleted here; timers
    // are children of the host.
    for (const auto& state : std::as_const(m_states)) {
        delete state->dialog;
        delete state->window;
    }
}

void WidgetHost::setClock(std::function<QDateTime()> now, double timeScale)
{
    m_now = std::move(now);
    // A zero or negative scale would break the division in arm(), so it falls back to real time.
    m_timeScale = timeScale > 0 ? timeScale : 1.0;
}

QDateTime WidgetHost::now() const
{
    return m_now();
}

// First match by kind wins. The pointer points into m_configurations, which the shown code never
// changes after construction.
const WidgetConfiguration* WidgetHost::configuration(const QString& kind) const
{
    for (const WidgetConfiguration& candidate : m_configurations) {
        if (candidate.kind == kind)
            return &candidate;
    }
    return nullptr;
}

// Restores, places and shows the widgets, then requests their timelines only after every window
// exists.
void WidgetHost::start()
{
    QList<WidgetInstance> restored;
    QSet<QString> ids;
    const std::optional<QStringList> stored = m_defaults.stringList(QString::fromLatin1(kInstancesKey));
    for (const QString& text : stored.value_or(QStringList())) {
        std::optional<WidgetInstance> instance = WidgetInstance::fromJsonText(text);
        // Unparsable text and repeated ids are skipped; for a repeated id the first occurrence is
        // kept.
        if (!instance || ids.contains(instance->id))
            continue;
        const WidgetConfiguration* declared = configuration(instance->kind);
        // An instance whose kind is no longer declared, or whose family that kind no longer
        // supports, is dropped, and the save() below removes it from the defaults.
        if (!declared || !declared->supportedFamilies.contains(instance->family))
            continue;
        ids.insert(instance->id);
        restored << *instance;
    }
    if (restored.isEmpty() && !m_configurations.isEmpty()) {
        // Fallback when nothing stored is usable; its family and position are WidgetInstance's
        // defaults, and the loop below gives it a position.
        WidgetInstance first;
        first.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        first.kind = m_configurations.first().kind;
        restored << first;
    }
    for (WidgetInstance& instance : restored) {
        const QSize size = widgetFamilySize(instance.family);
        // freePosition() only sees widgets already passed to makeState(), so widgets without a
        // position are stacked below the ones placed before them in this loop.
        if (instance.position && !onSomeScreen(QRect(*instance.position, size)))
            instance.position.reset();
        if (!instance.position)
            instance.position = freePosition(instance.family);
        State& state = makeState(instance);
        const WidgetConfiguration* declared = configuration(instance.kind);
        // No window exists yet, so show() only records the placeholder; createWindow() then builds
        // its content.
        show(state, declared->provider->placeholder({instance.family, size}));
        createWindow(state);
    }
    save();
    updateLoginItem();
    for (const QString& id : std::as_const(m_order))
        requestTimeline(id);
}

void WidgetHost::setLoginItem(const QString& identifier, const QString& name, const QString& program)
{
    m_loginIdentifier = identifier;
    m_loginName = name;
    m_loginProgram = program;
}

// Does nothing until setLoginItem() has given an identifier.
void WidgetHost::updateLoginItem()
{
    if (m_loginIdentifier.isEmpty())
        return;
    // Registers only when the entry is neither enabled nor switched off, so a user's choice to
    // switch it off is not undone at each start.
    if (m_order.isEmpty())
        LoginItems::removeItem(m_loginIdentifier);
    else if (!LoginItems::isEnabled(m_loginIdentifier) && !LoginItems::isSwitchedOff(m_loginIdentifier))
        LoginItems::registerItem(m_loginIdentifier, m_loginName, m_loginProgram);
}

bool WidgetHost::exportOnBus()
{
    // Only Q_SCRIPTABLE slots are exported, which here is ReloadTimelines. The flag tells the
    // destructor whether to unregister.
    m_exported = QDBusConnection::sessionBus().registerObject(QString::fromLatin1(WidgetCenter::kObjectPath), this,
                                                              QDBusConnection::ExportScriptableSlots);
    return m_exported;
}

// Bus-facing name; the work is done by reloadTimelines().
void WidgetHost::ReloadTimelines(const QString& kind)
{
    reloadTimelines(kind);
}

void WidgetHost::reloadTimelines(const QString& kind)
{
    // An unknown kind is ignored.
    if (!configuration(kind))
        return;
    // Iterates over a copy, so the loop does not rely on m_order staying unchanged while requests
    // go out.
    for (const QString& id : QStringList(m_order)) {
        if (m_states.value(id)->record.kind == kind)
            requestTimeline(id);
    }
}

void WidgetHost::reloadAllTimelines()
{
    for (const QString& id : QStringList(m_order))
        requestTimeline(id);
}

QString WidgetHost::addWidget(const QString& kind, WidgetFamily family)
{
    const WidgetConfiguration* declared = configuration(kind);
    // An unknown kind or unsupported family gives an empty id and creates nothing.
    if (!declared || !declared->supportedFamilies.contains(family))
        return {};
    WidgetInstance instance;
    instance.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    instance.kind = kind;
    instance.family = family;
    instance.position = freePosition(family);
    State& state = makeState(instance);
    const TimelineProviderContext context{family, widgetFamilySize(family)};
    show(state, declared->provider->placeholder(context));
    createWindow(state);
    save();
    updateLoginItem();
    const QString id = instance.id;
    // The snapshot number for this request; receiveSnapshot() compares against it.
    const quint64 snapshot = ++state.snapshot;
    // Made here, on the main thread: the answer may come from any thread, after the host went.
    QPointer<WidgetHost> self(this);
    declared->provider->getSnapshot(declared->intent(instance.configuration), context,
                                    [self, id, snapshot](std::shared_ptr<const TimelineEntry> entry) {
                                        // With no context object, the delivery is guarded only by
                                        // the QPointer check below.
                                        MainQueue::async(static_cast<QObject*>(nullptr), [self, id, snapshot, entry] {
                                            if (self)
                                                self->receiveSnapshot(id, snapshot, entry);
                                        });
                                    });
    // The timeline is requested right away; if it arrives with entries first, the snapshot is
    // dropped.
    requestTimeline(id);
    return id;
}

bool WidgetHost::removeWidget(const QString& id)
{
    if (!m_states.contains(id))
        return false;
    // Removed from the map before anything is deleted, so pending answers and timer wake-ups for
    // this id find no state and return.
    const std::shared_ptr<State> state = m_states.take(id);
    m_order.removeAll(id);
    delete state->dialog;
    delete state->window;
    state->window = nullptr;
    // Deferred delete, since the timer may still have an event queued.
    state->timer->deleteLater();
    save();
    updateLoginItem();
    // Nothing is left to show or to right-click.
    if (m_order.isEmpty())
        emit quitRequested();
    return true;
}

QStringList WidgetHost::instanceIds() const
{
    return m_order;
}

std::optional<WidgetInstance> WidgetHost::instance(const QString& id) const
{
    // Unknown ids yield an empty optional; the accessors below return null or zero in that case.
    const auto state = m_states.value(id);
    if (!state)
        return std::nullopt;
    return state->record;
}

QWidget* WidgetHost::window(const QString& id) const
{
    const auto state = m_states.value(id);
    return state ? state->window : nullptr;
}

std::shared_ptr<const TimelineEntry> WidgetHost::shownEntry(const QString& id) const
{
    const auto state = m_states.value(id);
    return state ? state->shown : nullptr;
}

int WidgetHost::timelineRequests(const QString& id) const
{
    const auto state = m_states.value(id);
    return state ? state->requests : 0;
}

// The returned reference stays valid while m_states holds the State; the timer looks the widget up
// by id, so a removed widget's timeout does nothing.
WidgetHost::State& WidgetHost::makeState(WidgetInstance instance)
{
    auto state = std::make_shared<State>();
    state->record = std::move(instance);
    state->timer = new QTimer(this);
    state->timer->setSingleShot(true);
    const QString id = state->record.id;
    connect(state->timer, &QTimer::timeout, this, [this, id] { wake(id); });
    m_states.insert(id, state);
    m_order << id;
    return *state;
}

// Expects record.position to be set; both callers set it before calling.
void WidgetHost::createWindow(State& state)
{
    auto* window = new WidgetWindow;
    state.window = window;
    window->setFixedSize(widgetFamilySize(state.record.family));
    window->setWindowTitle(configuration(state.record.kind)->configurationDisplayName);
    const QString id = state.record.id;
    window->moved = [this, id](const QPoint& position) { positionChanged(id, position); };
    window->menuRequested = [this, id](const QPoint& position) { showMenu(id, position); };
    if (state.content)
        window->layout()->addWidget(state.content);
    // Builds content for an entry that was recorded while there was no window.
    if (state.shown && !state.content)
        show(state, state.shown);
    window->move(*state.record.position);
    setDesktopHints(*window);
    window->show();
}

// A null entry is ignored and the current one stays.
void WidgetHost::show(State& state, std::shared_ptr<const TimelineEntry> entry)
{
    if (!entry)
        return;
    state.shown = std::move(entry);
    if (state.window) {
        // The content factory creates the new widget with the window as parent. If it returns
        // null, the window is left empty.
        QWidget* content = configuration(state.record.kind)->content(*state.shown, state.record.family, state.window);
        if (state.content) {
            // Hidden at once and deleted later, because the old content may still be inside its
            // own event handling.
            state.content->hide();
            state.content->deleteLater();
        }
        state.content = content;
        if (content) {
            state.window->layout()->addWidget(content);
            content->show();
        }
    }
    // Emitted even when there is no window and only the entry is recorded.
    emit entryShown(state.record.id);
}

void WidgetHost::requestTimeline(const QString& id)
{
    const auto state = m_states.value(id);
    if (!state)
        return;
    // One request at a time; reloads meanwhile make one more once it is answered.
    if (state->requesting) {
        state->requestAgain = true;
        return;
    }
    state->requesting = true;
    // Clears any pending reload so that wake() does not trigger another request while this one is
    // out.
    state->reloadAt = QDateTime();
    ++state->requests;
    const quint64 request = ++state->request;
    const WidgetConfiguration* declared = configuration(state->record.kind);
    const TimelineProviderContext context{state->record.family, widgetFamilySize(state->record.family)};
    // A timeline may be given on any thread, also after the host went: it moves to ours.
    QPointer<WidgetHost> self(this);
    // The intent is built from the stored configuration at the time of the request;
    // storeConfiguration() makes older answers stale.
    declared->provider->getTimeline(declared->intent(state->record.configuration), context,
                                    [self, id, request](Timeline timeline) {
                                        MainQueue::async(static_cast<QObject*>(nullptr),
                                                         [self, id, request, timeline = std::move(timeline)] {
                                                             if (self)
                                                                 self->receiveTimeline(id, request, timeline);
                                                         });
                                    });
}

void WidgetHost::receiveTimeline(const QString& id, quint64 request, Timeline timeline)
{
    const auto state = m_states.value(id);
    // Answers to a superseded request, or for a removed widget, are ignored.
    if (!state || state->request != request)
        return;
    state->requesting = false;
    // Entries in date order; the first shows at once, whatever its date.
    std::stable_sort(timeline.entries.begin(), timeline.entries.end(),
                     [](const auto& a, const auto& b) { return a && b && a->date < b->date; });
    timeline.entries.removeIf([](const auto& entry) { return !entry; });
    state->timeline = timeline;
    state->nextEntry = 0;
    if (!timeline.entries.isEmpty()) {
        // A newer timeline replaces the snapshot of a widget just added.
        ++state->snapshot;
        show(*state, timeline.entries.first());
        state->nextEntry = 1;
    }
    switch (timeline.policy.kind()) {
    case TimelineReloadPolicy::Kind::atEnd:
        // atEnd reloads at the last entry's date. Example: entries at 10:00 and 10:15 give a
        // reload at 10:15, after the last entry is shown.
        state->reloadAt = timeline.entries.isEmpty() ? now().addSecs(kEmptyTimelineRetrySeconds)
                                                     : timeline.entries.last()->date;
        break;
    case TimelineReloadPolicy::Kind::after:
        state->reloadAt = timeline.policy.date();
        break;
    case TimelineReloadPolicy::Kind::never:
        state->reloadAt = QDateTime();
        break;
    }
    // A reload asked for while the request was out is sent now; that request clears reloadAt, so
    // there is nothing to arm yet.
    if (state->requestAgain) {
        state->requestAgain = false;
        requestTimeline(id);
        return;
    }
    arm(*state);
}

void WidgetHost::receiveSnapshot(const QString& id, quint64 snapshot, std::shared_ptr<const TimelineEntry> entry)
{
    const auto state = m_states.value(id);
    if (!state || state->snapshot != snapshot)
        return;
    show(*state, std::move(entry));
}

// Timer callback: shows what has become due, then reloads or re-arms.
void WidgetHost::wake(const QString& id)
{
    const auto state = m_states.value(id);
    if (!state)
        return;
    const QDateTime current = now();
    if (state->timeline) {
        // Catches up after a long wait: each entry due by now is shown in turn, so the last one
        // due stays on display.
        while (state->nextEntry < state->timeline->entries.size() &&
               state->timeline->entries.at(state->nextEntry)->date <= current)
            show(*state, state->timeline->entries.at(state->nextEntry++));
    }
    // While a request is out, a due reload waits for its answer, which resets reloadAt.
    if (state->reloadAt.isValid() && state->reloadAt <= current && !state->requesting) {
        requestTimeline(id);
        return;
    }
    arm(*state);
}

// Waits for whichever comes first, the next entry or reloadAt; with neither, the timer stops.
void WidgetHost::arm(State& state)
{
    QDateTime next = state.reloadAt;
    if (state.timeline && state.nextEntry < state.timeline->entries.size()) {
        const QDateTime entryDate = state.timeline->entries.at(state.nextEntry)->date;
        if (!next.isValid() || entryDate < next)
            next = entryDate;
    }
    if (!next.isValid()) {
        state.timer->stop();
        return;
    }
    // Dates already past give 0. Example: next is 2 clock hours away at timeScale 1, so 7,200,000
    // ms is capped to m_maximumTimerMs (60,000 by default). wake() then finds nothing due and
    // re-arms.
    const double clockMs = double(std::max<qint64>(0, now().msecsTo(next)));
    // Clock time is converted to real time. Example: 60,000 clock ms at timeScale 60 gives 1,000
    // real ms.
    const double realMs = std::ceil(clockMs / m_timeScale);
    state.timer->start(int(std::min<double>(realMs, m_maximumTimerMs)));
}

QPoint WidgetHost::freePosition(WidgetFamily family) const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to a 1024×768 area when there is no screen.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size = widgetFamilySize(family);
    // Right edge of the column. Example: an available width of 1920 from x 0 with a medium widget
    // (330 wide) gives 1920 − 16 − 330 = 1574.
    const int x = area.right() + 1 - kScreenMargin - size.width();
    int y = area.top() + kScreenMargin;
    // Below the widgets already in the top-right column, while there is room.
    for (const QString& id : m_order) {
        const auto& record = m_states.value(id)->record;
        // Only widgets exactly in that column count; widgets moved elsewhere do not block the
        // slot.
        if (!record.position || record.position->x() != x)
            continue;
        // Example: a medium widget at y 16 (160 high) puts the next one at 16 + 160 + 16 = 192.
        y = std::max(y, record.position->y() + widgetFamilySize(record.family).height() + kScreenMargin);
    }
    // When the new widget would pass the bottom, it starts again at the top and overlaps the first
    // one.
    if (y + size.height() > area.bottom() + 1)
        y = area.top() + kScreenMargin;
    return QPoint(x, std::max(area.top(), y));
}

void WidgetHost::positionChanged(const QString& id, const QPoint& position)
{
    const auto state = m_states.value(id);
    // An unchanged position causes no save.
    if (!state || state->record.position == position)
        return;
    state->record.position = position;
    scheduleSave();
}

void WidgetHost::scheduleSave()
{
    m_saveTimer->start();
}

void WidgetHost::save()
{
    // Stops any debounced save, since the state it would write is written now.
    m_saveTimer->stop();
    QStringList texts;
    // Written in m_order, so widgets are restored in the order they were created.
    for (const QString& id : std::as_const(m_order))
        texts << m_states.value(id)->record.toJsonText();
    m_defaults.setStringList(QString::fromLatin1(kInstancesKey), texts);
}

void WidgetHost::showMenu(const QString& id, const QPoint& globalPosition)
{
    const auto state = m_states.value(id);
    if (!state)
        return;
    const QString kind = state->record.kind;
    // Blocks in exec() until an action is picked or the menu is dismissed; every action is handled
    // through the host, by id.
    QMenu menu(state->window);
    // Edit is offered only when the kind's intent has parameters, matching editWidget().
    if (!configuration(kind)->intentDefinition.parameters.isEmpty()) {
        menu.addAction(tr("Edit Widget…"), this, [this, id] { editWidget(id); });
        menu.addSeparator();
    }
    // Adding goes through addWidget(), which creates nothing if the kind does not support that
    // family.
    menu.addAction(tr("Add Medium Widget"), this, [this, kind] { addWidget(kind, WidgetFamily::systemMedium); });
    menu.addAction(tr("Add Large Widget"), this, [this, kind] { addWidget(kind, WidgetFamily::systemLarge); });
    QAction* remove = menu.addAction(tr("Remove Widget"));
    connect(remove, &QAction::triggered, this, [this, id] {
        // The menu's window is the one going: after the menu has closed.
        QTimer::singleShot(0, this, [this, id] { removeWidget(id); });
    });
    menu.addSeparator();
    menu.addAction(tr("Quit"), this, [this] { emit quitRequested(); });
    menu.exec(globalPosition);
}

QDialog* WidgetHost::editWidget(const QString& id)
{
    const auto state = m_states.value(id);
    if (!state)
        return nullptr;
    const WidgetConfiguration* declared = configuration(state->record.kind);
    if (declared->intentDefinition.parameters.isEmpty())
        return nullptr;
    // One dialog per widget: the QPointer clears when the dialog deletes itself on close, so a
    // later call opens a new one.
    if (state->dialog) {
        state->dialog->raise();
        state->dialog->activateWindow();
        return state->dialog;
    }
    const intents::INIntent stored = declared->intent(state->record.configuration);
    // With no extension, or a handler that does not provide options, the dialog gets null and
    // offers no choices.
    intents::INExtension* handler = m_extension ? m_extension->handlerForIntent(stored) : nullptr;
    auto* dialog = new WidgetConfigurationDialog(declared->configurationDisplayName, declared->description,
                                                 declared->intentDefinition, stored,
                                                 dynamic_cast<intents::INOptionsProviding*>(handler));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only Done (accept) stores the choices; Cancel leaves the configuration unchanged.
    connect(dialog, &QDialog::accepted, this,
            [this, id, dialog] { storeConfiguration(id, dialog->chosen().toJson()); });
    state->dialog = dialog;
    dialog->show();
    return dialog;
}

// Saves at once instead of debouncing, then replaces any timeline request already out.
void WidgetHost::storeConfiguration(const QString& id, const QJsonObject& configuration)
{
    const auto state = m_states.value(id);
    if (!state)
        return;
    state->record.configuration = configuration;
    save();
    // Answers still out were asked for the old configuration: they are dropped when they come.
    ++state->request;
    ++state->snapshot;
    // Cleared so that the request below goes out now rather than being queued behind the
    // now-ignored one.
    state->requesting = false;
    state->requestAgain = false;
    requestTimeline(id);
}

}  // namespace platform::widgetkit
