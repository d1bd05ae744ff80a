#pragma once

// A receiver of work-thread reports for the tests.

#include <QObject>

#include <functional>

namespace Pelor::Test {

class Receiver : public QObject {
    Q_OBJECT
public slots:
    void SignalFromWorkThread(int tag, const void* userData);

public:
    std::function<void(const void*)> onSignal;
    int calls = 0;
    int lastTag = -1;
};

} // namespace Pelor::Test
