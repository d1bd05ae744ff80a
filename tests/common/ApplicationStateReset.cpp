// Compiled into the offscreen and OpenGL test programs: after every case,
// the application's style and font are put back, so that a case that
// installs a style of its own (and most style cases do) leaves the next case
// the application as it was. The style the programs run with is Fusion, the
// default of Qt's own platforms without a desktop theme; installing it again
// gives the application its palette again too (the tests never set one of
// their own for the application).

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <optional>

namespace {

class ApplicationStateReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        font_.reset();
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            font_ = QApplication::font();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        if (QApplication::style()->objectName() != QLatin1String("fusion"))
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        if (font_ && QApplication::font() != *font_)
            QApplication::setFont(*font_);
    }

private:
    std::optional<QFont> font_;
};

const bool kApplicationStateReset = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationStateReset);
    return true;
}();

} // namespace
