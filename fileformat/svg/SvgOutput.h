#pragma once

// The SVG writer's output tree: elements with attributes held by name (and
// written in byte order of the names), groups with children, text runs,
// the builder that the element writers fill in document order, and the
// document write: a normalised copy of the tree (inherited style
// properties made explicit, initial values dropped, common values moved up
// to the groups, one "defs" definition per distinct gradient) serialised
// with three spaces of indentation per level.
//
// Values are written by type: a PixelPlane as an embedded PNG
// ("data:image/png;base64," and the file's base64 text, written as it is
// encoded), a list of points as "x,y x,y", a colour by keyword or
// hexadecimal, lengths and numbers with six significant digits. Attribute
// values escape "&", "<", ">" and the double quote; texts "&", "<" and
// ">"; both hold their characters as XmlCharacters gives them. Every
// write is checked: a device that takes fewer bytes ends the write with
// "Write error!".

#include "fileformat/svg/SvgGradient.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

class QIODevice;

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat::SVG {

class Node {
public:
    explicit Node(QByteArray n) : name(std::move(n)) {}
    virtual ~Node();
    virtual bool HasContent() const { return false; }
    virtual void Write(QIODevice* device, DataStorage::ProgressData* progress, int level) const;

    void SetAttribute(const QByteArray& key, const QVariant& value) { attributes[key] = value; }
    void SetFill(const QVariant& value) { attributes["fill"] = value; }
    void SetStroke(const QColor& color) { attributes["stroke"] = QVariant(color); }
    bool Has(const QByteArray& key) const { return attributes.count(key) != 0; }

    QByteArray name;
    std::map<QByteArray, QVariant> attributes;

protected:
    void WriteAttributes(QIODevice* device, DataStorage::ProgressData* progress) const;
};

class GroupNode : public Node {
public:
    using Node::Node;
    bool HasContent() const override { return !children.empty(); }
    void Write(QIODevice* device, DataStorage::ProgressData* progress, int level) const override;
    // "defs" goes first, anything else last.
    void AddChild(const std::shared_ptr<Node>& child);

    std::list<std::shared_ptr<Node>> children;
};

class Text : public GroupNode {
public:
    Text() : GroupNode("text") {}
};

class TextOnPath : public GroupNode {
public:
    TextOnPath() : GroupNode("textPath") {}
};

class Tspan : public Node {
public:
    explicit Tspan(QString t) : Node("tspan"), text(std::move(t)) {}
    bool HasContent() const override { return !text.isEmpty(); }
    void Write(QIODevice* device, DataStorage::ProgressData* progress, int level) const override;

    QString text;
};

class Path : public Node {
public:
    Path() : Node("path") {}
};

class Builder {
public:
    GroupNode* BeginSvg();
    GroupNode* BeginGroup();
    Text* BeginText();
    TextOnPath* BeginTextPath();
    GroupNode* BeginDefs();
    Path* AddPath();
    Tspan* AddTspan(const QString& text);
    Node* AddNode(const QByteArray& name);
    void EndSvg() { pop(); }
    void EndGroup() { pop(); }
    void EndText() { pop(); }
    void EndTextPath() { pop(); }
    void EndDefs() { pop(); }

    // The root's "defs", made (first among its children) when it has none.
    static GroupNode* Defs(GroupNode& root);

    // The XML declaration and the normalised tree.
    void Write(QIODevice* device, DataStorage::ProgressData* progress) const;

    std::shared_ptr<GroupNode> root;
    std::deque<std::shared_ptr<GroupNode>> openGroups;
    // What the element writers tell of a layer written otherwise than the
    // document holds it, one line each: the save's warnings.
    QStringList changed;

private:
    void pop()
    {
        if (!openGroups.empty())
            openGroups.pop_back();
    }
    template <class T>
    T* push(std::shared_ptr<T> group);
};

// UTF-8 text as an XML 1.0 document can hold it, what the file holds of
// every attribute value and text run: well formed (each sequence that is no
// UTF-8, a lone surrogate among them, as U+FFFD) and each character no such
// document may hold (the control characters but tab, line feed and
// carriage return, U+FFFE and U+FFFF) as U+FFFD: written as they are, no
// reader would open the file.
QByteArray XmlCharacters(const QByteArray& bytes);
// How many characters of the text the file holds as U+FFFD
// (XmlCharacters); 0 where it holds the text as it is.
int CharactersReplaced(const QString& text);

// The written form of a value (not an image, point list or colour).
QByteArray ValueText(const QVariant& value);
// "none", an SVG keyword, "#rgb" or "#rrggbb".
QByteArray ColorText(const QColor& color);
// Numbers with six significant digits.
QByteArray Number(double value);

// The 23 style properties with their initial values.
const std::map<QByteArray, QVariant>& StyleDefaults();
bool IsStyleProperty(const QByteArray& name);

// Distinct gradients by id ("SVG::Gradient" and the order of first use).
class GradientRegistry {
public:
    QByteArray IdFor(const Gradient& gradient);
    std::map<QByteArray, Gradient> entries;
};
bool SameGradient(const Gradient& a, const Gradient& b);

// The normalisation steps, exposed for tests.
std::shared_ptr<GroupNode> ResolveDocument(const GroupNode& root, GradientRegistry& registry);
void AddGradientDefinitions(const GradientRegistry& registry, GroupNode& root);

int PixelPlaneTypeId();

} // namespace Pelor::Document::FileFormat::SVG
