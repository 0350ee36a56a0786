/*
 * Draws through a TCanvas that has either a painter lent to it during a paint or an owning TBitmap
 * whose QImage it paints on. Every drawing call goes through Paint: a lent painter is saved and
 * restored around each call, so one call's pen, brush, clip and font do not reach the next; a
 * bitmap gets a fresh painter for each call. TBitmap owns its image and a canvas bound to itself,
 * and out-of-range pixels or bad palette input throw rtl::Exception.
 */
#include "ui/graphics.h"

#include <QImage>
#include <QPainter>

#include "qt_convert.h"
#include "rtl/exceptions.h"

namespace ui {
namespace {

// Only a change of font reaches the device (each one costs, on paper above all).
void SetBold(QPainter& painter, bool bold) {
  // Comparing first keeps the font untouched when it is already right.
  if (painter.font().bold() == bold) return;
  QFont font = painter.font();
  font.setBold(bold);
  painter.setFont(font);
}

}  // namespace

// ---- TCanvas ----

TCanvas::TCanvas(QPainter* painter) : painter_(painter) {}
TCanvas::TCanvas(TBitmap* owner) : bitmap_(owner) {}
TCanvas::~TCanvas() = default;

// A bitmap with a null image draws nothing; the painter opened on the image ends with this call.
void TCanvas::Paint(const std::function<void(QPainter&)>& draw) {
  if (painter_) {
    painter_->save();
    draw(*painter_);
    painter_->restore();
    return;
  }
  QImage& image = bitmap_->Image();
  if (image.isNull()) return;
  QPainter painter(&image);
  draw(painter);
}

void TCanvas::FillRect(const TRect& rect) {
  Qt::BrushStyle style = Qt::SolidPattern;
  switch (brush_.Style()) {
    case TBrushStyle::bsSolid:
      break;
    case TBrushStyle::bsClear:
      // A clear brush fills nothing.
      return;
    case TBrushStyle::bsBDiagonal:
      style = Qt::BDiagPattern;
      break;
    case TBrushStyle::bsFDiagonal:
      style = Qt::FDiagPattern;
      break;
    case TBrushStyle::bsCross:
      style = Qt::CrossPattern;
      break;
    case TBrushStyle::bsDiagCross:
      style = Qt::DiagCrossPattern;
      break;
  }
  QBrush brush(ToQColor(brush_.Color()), style);
  // Any style not listed above paints solid, in the brush's colour.
  Paint([&](QPainter& p) { p.fillRect(ToQRect(rect), brush); });
}

void TCanvas::FrameRect(const TRect& rect) {
  // A 1-pixel pen around drawRect(w, h) covers w+1 by h+1 pixels, so w-1 keeps a 10-wide rectangle
  // on its own 10 columns, Left to Left+9.
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  QColor color = ToQColor(pen_.Color());
  Paint([&](QPainter& p) {
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
  });
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  QColor color = ToQColor(font_.Color());
  Paint([&](QPainter& p) {
    SetBold(p, font_.Bold());
    p.setPen(color);
    // y is the top of the text: with an ascent of 12, y = 5 puts the baseline at 17.
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), ToQString(text));
  });
}

void TCanvas::TextRect(const TRect& rect, const std::string& text, TAlignment alignment) {
  QColor color = ToQColor(font_.Color());
  Qt::Alignment align = Qt::AlignVCenter;
  switch (alignment) {
    case TAlignment::taLeftJustify:
      align |= Qt::AlignLeft;
      break;
    case TAlignment::taRightJustify:
      align |= Qt::AlignRight;
      break;
    case TAlignment::taCenter:
      align |= Qt::AlignHCenter;
      break;
  }
  Paint([&](QPainter& p) {
    SetBold(p, font_.Bold());
    p.setPen(color);
    p.setClipRect(ToQRect(rect), Qt::IntersectClip);
    // The clip keeps long text inside the cell, and the text sits 2 pixels in from each side,
    // centred vertically.
    p.drawText(ToQRect(rect).adjusted(2, 0, -2, 0), int(align), ToQString(text));
  });
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  // An empty bitmap draws nothing.
  if (bitmap.Empty()) return;
  Paint([&](QPainter& p) { p.drawImage(QPoint(x, y), bitmap.Image()); });
}

void TCanvas::BrushCopy(const TRect& dest, const TBitmap& bitmap, const TRect& source,
                        TColor transparent) {
  // Only the part of the source that lies inside the bitmap, and inside the destination's size.
  QRect wanted(source.Left, source.Top, std::min(source.Width(), dest.Width()),
               std::min(source.Height(), dest.Height()));
  // Source (5,5) size 20x20 with a 10x10 destination wants (5,5) 10x10; in a 12x12 bitmap that
  // leaves (5,5) 7x7.
  QRect part = wanted.intersected(QRect(0, 0, bitmap.Width(), bitmap.Height()));
  if (part.isEmpty()) return;
  QImage copy = bitmap.Image().copy(part).convertToFormat(QImage::Format_ARGB32);
  // Colours are matched on RGB only, alpha ignored; a match becomes the brush colour, fully
  // opaque, and every other pixel keeps its own.
  const QRgb key = ToQColor(transparent).rgb() & 0x00FFFFFF;
  const QRgb fill = ToQColor(brush_.Color()).rgb() | 0xFF000000;
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x) {
      if ((line[x] & 0x00FFFFFF) == key) line[x] = fill;
    }
  }
  // A part clipped at its top or left shifts right or down by the same amount: source left -3
  // gives part left 0, drawn at dest.Left + 3.
  QPoint at(dest.Left + (part.left() - source.Left), dest.Top + (part.top() - source.Top));
  Paint([&](QPainter& p) { p.drawImage(at, copy); });
}

TColor TCanvas::Pixel(int x, int y) const {
  // Only a bitmap's canvas can read pixels; a painter's canvas throws.
  if (bitmap_) return bitmap_->Pixel(x, y);
  throw rtl::Exception("Não é possível ler pixels desta superfície de desenho.");
}

// ---- TBitmap ----

TBitmap::TBitmap() : image_(std::make_unique<QImage>()), canvas_(new TCanvas(this)) {}

TBitmap::TBitmap(int width, int height) : TBitmap() {
  // A zero or negative size leaves a null image.
  SetSize(width, height);
}

// The copy gets its own canvas bound to itself and its own copy of the image.
TBitmap::TBitmap(const TBitmap& other)
    : image_(std::make_unique<QImage>(*other.image_)), canvas_(new TCanvas(this)) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  // Assignment copies only the image; this bitmap keeps its canvas.
  if (this != &other) *image_ = *other.image_;
  return *this;
}

TBitmap::~TBitmap() = default;

TBitmap TBitmap::FromPalette16(int width, int height, std::span<const uint8_t> indices) {
  // The indices must fill the bitmap exactly, one per pixel row by row: 3x2 needs 6.
  if (width < 0 || height < 0 || indices.size() != static_cast<size_t>(width) * height) {
    throw rtl::Exception("Bitmap de 16 cores: o número de pixels não confere com o tamanho.");
  }
  QImage image(width, height, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (TColor c : kStandardPalette16)
    table.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
  image.setColorTable(table);
  for (int y = 0; y < height; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      uint8_t index = indices[static_cast<size_t>(y) * width + x];
      // Each index picks one of the 16 standard colours, so only 0 to 15 are allowed.
      if (index > 15) throw rtl::Exception("Bitmap de 16 cores: índice de cor fora da paleta.");
      line[x] = index;
    }
  }
  TBitmap bitmap;
  *bitmap.image_ = image.convertToFormat(QImage::Format_RGB32);
  return bitmap;
}

int TBitmap::Width() const {
  return image_->width();
}
int TBitmap::Height() const {
  return image_->height();
}

void TBitmap::SetSize(int width, int height) {
  // Any non-positive side leaves a null, empty image.
  if (width <= 0 || height <= 0) {
    *image_ = QImage();
    return;
  }
  *image_ = QImage(width, height, QImage::Format_RGB32);
  // A resize drops the old pixels; the new image starts white.
  image_->fill(Qt::white);
}

TColor TBitmap::Pixel(int x, int y) const {
  // Out-of-bounds coordinates, and any read on a null image, throw.
  if (!image_->valid(x, y)) throw rtl::Exception("Pixel fora do bitmap.");
  return FromQColor(image_->pixelColor(x, y));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  if (!image_->valid(x, y)) throw rtl::Exception("Pixel fora do bitmap.");
  image_->setPixelColor(x, y, ToQColor(color));
}

const QImage& TBitmap::Image() const {
  return *image_;
}
QImage& TBitmap::Image() {
  return *image_;
}

}  // namespace ui
