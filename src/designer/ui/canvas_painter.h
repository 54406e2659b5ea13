#pragma once
// Draws one template element on the designer canvas at a zoom through the print engine's
// element painter, as it prints in design mode (labels show prefix + formula + suffix, barcodes
// a sample code, grids their header and the column formulas on the first line), so the canvas
// breaks lines where the printout does.
#include <memory>

#include "templates/template_model.h"

class QPainter;

namespace tovana::designer::ui {

class CanvasPainter {
  public:
    CanvasPainter();
    ~CanvasPainter();
    // Once per repaint, before the elements.
    void begin(QPainter& painter, double zoom);
    void paint(QPainter& painter, const templates::Element& element);

  private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace tovana::designer::ui
