#pragma once
// TDesignScale: a layout's pixel sizes were designed for text of a given height; the program
// shows its text in another font. The scale turns a designed size into the size to use now,
// keeping the layout's proportions as a scaled form does: sizes grow (or shrink) by the
// running text height over the designed one, rounded to whole pixels. A font that is wider for
// its height than the designed one may need more: Cover raises the scale until a designed size
// becomes at least a needed one (a column title's width, say), for every size alike.

namespace ui {

class TDesignScale {
 public:
  // The running text height is that of the application's font.
  explicit TDesignScale(int designedTextHeight);
  TDesignScale(int designedTextHeight, int runningTextHeight);

  int operator()(int designed) const;
  // Raises the scale, when needed, so that `designed` becomes at least `needed`.
  void Cover(int designed, int needed);

 private:
  double factor_;
};

}  // namespace ui
