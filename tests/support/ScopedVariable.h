#pragma once
// Sets or clears an environment variable for one scope, and puts back what was there: a test
// that points a variable at a temporary folder leaves it pointing nowhere once the folder goes,
// for every later test of the same binary.

#include <QByteArray>
#include <QtGlobal>

namespace dt::test {

class ScopedVariable {
public:
    // A null `value` clears the variable.
    ScopedVariable(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace dt::test
