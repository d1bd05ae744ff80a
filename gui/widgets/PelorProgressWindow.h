#pragma once

// The modal progress window shown while the plug-in renders without its main
// window: the application icon, a status text and a progress bar, with a
// busy mode (no known end) that remembers the range to come back to.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

class PelorProgressWindow : public QDialog {
    Q_OBJECT
public:
    PelorProgressWindow(const QString& text, const QString& title, int min, int max, QWidget* parent = nullptr);
    // Empty text and title, range 0 to 100.
    explicit PelorProgressWindow(QWidget* parent = nullptr);
    ~PelorProgressWindow() override;

    QString text() const;
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    int lastValue() const { return m_lastValue; }
    QProgressBar* progressBar() const { return m_bar; }

public slots:
    // Busy mode: the bar's range becomes 0 to 0.
    void start();
    // The bar gets the stored range again.
    void stop();
    void setMinimum(int n);
    void setMaximum(int n);
    void setValue(int n);
    // Both set the status text and let it show at once (events other than
    // user input are processed).
    void setText(const QString& text);
    void SetStatus(const QString& s);
    void setRange(int s, int e);

private:
    void build(const QString& text, const QString& title, int min, int max);

    QLabel* m_icon = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    int m_min = 0;
    int m_max = 100;
    int m_lastValue = -1;
};
