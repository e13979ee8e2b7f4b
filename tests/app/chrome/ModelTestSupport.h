#pragma once
// Helpers of the window-model tests: a standard defaults suite of the test's own (test
// processes run side by side in one HOME) and a counter of a model's change notices.

#include "platform/ObservableModel.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace dt::test {

// Makes a fresh, empty standard suite for the running test and answers its name; `row`
// tells apart several suites of one test.
inline QString useFreshStandardDefaults(const QString& row = {})
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    QString name = QStringLiteral("models-%1-%2-%3-%4")
                       .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
                       .arg(QCoreApplication::applicationPid())
                       .arg(row);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    platform::UserDefaults::setStandardSuiteName(name);
    for (const QString& key : platform::UserDefaults::standard().dictionaryRepresentation().keys())
        platform::UserDefaults::standard().removeObject(key);
    return name;
}

// Counts changed() of one model.
struct ChangeCount {
    int count = 0;
    QMetaObject::Connection connection;

    explicit ChangeCount(platform::ObservableModel* model)
    {
        connection = QObject::connect(model, &platform::ObservableModel::changed, [this] { ++count; });
    }
    ~ChangeCount() { QObject::disconnect(connection); }
};

}  // namespace dt::test
