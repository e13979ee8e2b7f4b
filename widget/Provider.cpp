/*
 * Supplies the widget host with timeline entries. Placeholders and snapshots return an empty list
 * at once. A timeline reloads the accounts, picks a list and an account from the configuration,
 * and asks that account's first database manager for records. The answer is sorted and wrapped in
 * one entry by makeTimeline. Early exits use makeTimeline too: absent data when there are no
 * users, an empty list otherwise.
 */
#include "widget/Provider.h"

#include "widget/GeneralModel.h"
#include "widget/WidgetStrings.h"

#include "app/shared/CoordinatorModel.h"
#include "app/shared/UserModel.h"
#include "datalayer/GDatabaseManager.h"

#include <algorithm>

using platform::widgetkit::Timeline;
using platform::widgetkit::TimelineReloadPolicy;

namespace {

enum class List { recent, starred, shared };

}  // namespace

Provider::Entry Provider::placeholder(const platform::widgetkit::TimelineProviderContext&)
{
    // Empty data, not absent data, so a placeholder shows "No files" rather than "No user
    // available".
    return std::make_shared<SimpleEntry>(now(), ConfigurationIntent(), QList<KQProviderItem>());
}

void Provider::getSnapshot(const platform::intents::INIntent& configuration,
                           const platform::widgetkit::TimelineProviderContext&, std::function<void(Entry)> completion)
{
    completion(std::make_shared<SimpleEntry>(now(), ConfigurationIntent(configuration), QList<KQProviderItem>()));
}

void Provider::getTimeline(const platform::intents::INIntent& configuration,
                           const platform::widgetkit::TimelineProviderContext&,
                           std::function<void(Timeline)> completion)
{
    loadTimeline(ConfigurationIntent(configuration), std::move(completion));
}

void Provider::loadTimeline(const ConfigurationIntent& configuration, std::function<void(Timeline)> completion)
{
    // Both reloads run on every request. Only an empty user list afterwards gives absent data,
    // which the view shows as no user.
    GDatabaseManager::reloadListOfUsers();
    UserModel* users = model->userModel();
    users->loadUsers();
    if (users->users.isEmpty()) {
        makeTimeline(std::nullopt, configuration, completion);
        return;
    }

    // No configured type means Recent. A type with a missing or unknown identifier gives an empty
    // list instead of falling back to Recent.
    List list = List::recent;
    if (const std::optional<ViewType> type = configuration.type()) {
        const QString identifier = type->identifier.value_or(QString());
        if (type->identifier && identifier == QLatin1String(WidgetStrings::kRecent))
            list = List::recent;
        else if (type->identifier && identifier == QLatin1String(WidgetStrings::kStarred))
            list = List::starred;
        else if (type->identifier && identifier == QLatin1String(WidgetStrings::kShared))
            list = List::shared;
        else {
            makeTimeline(QList<KQProviderItem>(), configuration, completion);
            return;
        }
    }

    // With no coordinator for the chosen e-mail, or a first one without a database manager, the
    // entry shows an empty list.
    const std::optional<User> user = chooseUser(configuration);
    const QList<std::shared_ptr<CoordinatorModel>> found = user ? coordinators(user->email) : QList<std::shared_ptr<CoordinatorModel>>();
    if (found.isEmpty() || !found.first()->databaseManager) {
        makeTimeline(QList<KQProviderItem>(), configuration, completion);
        return;
    }

    // Runs where the data layer answers; it holds only copies and the clock.
    auto finish = [clock = now, configuration, completion](QList<GData> records) {
        QList<KQProviderItem> items;
        items.reserve(records.size());
        for (const GData& record : std::as_const(records))
            items.append(KQProviderItem(record));
        // stable_sort puts the most recently opened file first and keeps the data layer's order
        // among files with equal lastOpened.
        std::stable_sort(items.begin(), items.end(), [](const KQProviderItem& a, const KQProviderItem& b) {
            return a.data->lastOpened > b.data->lastOpened;
        });
        // A detached Provider with null pointers is enough, since makeTimeline reads only now. The
        // copied clock dates the entry the same way the caller would.
        Provider dated(nullptr, nullptr);
        dated.now = clock;
        dated.makeTimeline(std::move(items), configuration, completion);
    };
    GDatabaseManager& manager = *found.first()->databaseManager;
    switch (list) {
    case List::recent:
        manager.widgetListForRecent(std::move(finish));
        break;
    case List::starred:
        manager.widgetListForStarred(std::move(finish));
        break;
    case List::shared:
        manager.widgetListForShared(std::move(finish));
        break;
    }
}

// Matches the configured account's identifier against each user's e-mail. An account with no
// identifier, or one not found, falls back to the first user; with no users the result is nullopt.
std::optional<User> Provider::chooseUser(const ConfigurationIntent& configuration) const
{
    const QList<User>& users = model->userModel()->users;
    if (const std::optional<Account> account = configuration.account(); account && account->identifier) {
        const auto it = std::find_if(users.begin(), users.end(),
                                     [&](const User& user) { return user.email == *account->identifier; });
        if (it != users.end())
            return *it;
    }
    if (users.isEmpty())
        return std::nullopt;
    return users.first();
}

QList<std::shared_ptr<CoordinatorModel>> Provider::coordinators(const QString& email) const
{
    QList<std::shared_ptr<CoordinatorModel>> matching;
    for (const auto& coordinator : std::as_const(model->userModel()->coordinators)) {
        if (coordinator->user == email)
            matching.append(coordinator);
    }
    return matching;
}

void Provider::makeTimeline(std::optional<QList<KQProviderItem>> items, const ConfigurationIntent& configuration,
                            const std::function<void(Timeline)>& completion) const
{
    // A timeline made at time t gets one entry dated t plus 900 seconds (15 × 60). The at-end
    // policy asks for the next timeline at that date.
    const QDateTime date = now().addSecs(qint64(WidgetStrings::kReloadMinutes) * 60);
    QList<Entry> entries{std::make_shared<SimpleEntry>(date, configuration, std::move(items))};
    completion(Timeline(std::move(entries), TimelineReloadPolicy::atEnd()));
}
