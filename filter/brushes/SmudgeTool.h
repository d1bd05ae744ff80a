#pragma once

// The smudge brush: drags paint along the stroke like a finger through wet
// paint. At the press the brush picks up the pixels under it into a load; at
// every pixel step of the mouse path the load is laid onto the picture under
// the brush shape, and the load takes up part of the picture beneath it by
// the strength. Works directly on the working plane, one read and one write
// per move, in 16-bit integers (float, premultiplied, over a varying alpha).

#include "filter/brushes/BrushTool.h"

#include "datastorage/planes/PixelFormat.h"

#include <vector>

namespace Pelor {

class SmudgeTool : public BrushTool {
    Q_OBJECT
public:
    explicit SmudgeTool(QObject* parent = nullptr);
    ~SmudgeTool() override;

    void Detach() override;
    QWidget* CreateContextUI() override;

    float strength() const { return strength_; }

public slots:
    void setStrength(int n);
    void Retranslate() override;
    void setDefaults() override;

protected:
    void SavePanelState() override;
    void RestorePanelState() override;
    void BeginStroke() override;
    void StrokePoint(const StrokeMessage& m) override;
    void StrokeSegment(const StrokeMessage& from, const StrokeMessage& to) override;

private:
    DataStorage::PixelFormat workFormat() const;
    // The square of the brush at an integer position.
    IRect square(int qx, int qy) const;
    template <class T>
    void smear(int qx, int qy, const IRect& box, T* work);
    template <class T>
    void premultiply(T* pixels, size_t count, bool divide, const T* original = nullptr);

    float savedStrength_ = 0.5f;
    QPointer<PelorParam> strengthParam_;
    float strength_ = 0.5f;
    float strokeStrength_ = 0.5f; // the current stroke's
    bool premultiply_ = false;
    DataStorage::PixelFormat format_;
    int loadSize_ = 0;
    std::vector<uint8_t> load_;
    std::vector<uint8_t> loaded_;
    std::vector<uint8_t> work_;
    // The move's area as read, for the colours of pixels that stay transparent.
    std::vector<uint8_t> read_;
};

} // namespace Pelor
