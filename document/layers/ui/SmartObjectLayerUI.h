#pragma once

// The option panel of a smart-object layer: the link or the embedding of its
// content, with buttons for the commands the active layers allow. The panel
// opens no transaction; a click reports its command by name
// (PlaySimpleCommand) for the window that shows the panel to run.

#include "document/core/BaseAutomationUI.h"

class QGroupBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace Pelor::Document {

class SmartObjectLayer;
class WorkSpace;

struct SmartObjectLayerForm {
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* gbLinked = nullptr;
    QLabel* sLinkedRef = nullptr;
    QLabel* sWarning = nullptr;
    QToolButton* bnRelink = nullptr;
    QToolButton* bnRefresh = nullptr;
    QToolButton* bnEditContents1 = nullptr;
    QToolButton* bnLinkedToEmbed = nullptr;
    QToolButton* bnConvertToLayers1 = nullptr;
    QGroupBox* gbEmbed = nullptr;
    QToolButton* bnRefresh2 = nullptr;
    QToolButton* bnEditContents2 = nullptr;
    QToolButton* bnEmbedToLinked = nullptr;
    QToolButton* bnConvertToLayers2 = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class SmartObjectLayerUI : public BaseAutomationUI {
    Q_OBJECT
public:
    explicit SmartObjectLayerUI(SmartObjectLayer* layer);
    ~SmartObjectLayerUI() override;

    const SmartObjectLayerForm& Form() const { return m_form; }

signals:
    void PlaySimpleCommand(const QString& command);

public slots:
    void start(Pelor::Document::WorkSpace* ws);
    void accept(bool ok);
    void Retranslate();

private:
    void bind(QToolButton* button, const char* command, bool closes);

    SmartObjectLayerForm m_form;
    SmartObjectLayer* m_layer;
    WorkSpace* m_ws = nullptr;
    bool m_started = false;
};

} // namespace Pelor::Document
