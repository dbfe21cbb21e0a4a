#pragma once
// Activity indicators: the spinning wheel a view shows while something loads.
//
// Gives: the three styles with the platform's sizes (large white 37 points, white and gray
// 20), start and stop, hiding while stopped (on by default), sizing to the style's size,
// a wheel of twelve spokes drawn by the view itself, its bright spoke going round once a
// second on the program's clock (and when it next moves on, so that a window draws it
// then), and the spokes' colour (the style's white or gray unless set). Leaves out: the
// platform's own art (rounded spokes; here each spoke is three square dots), the later
// medium and large styles, tint and appearance colours, a size of its own for auto
// layout, what it tells accessibility, and loading from interface files. Main thread only.
#include "platform/ui/OwnContent.h"
#include "platform/ui/View.h"

#include <optional>

namespace plat {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View, public OwnContent {
  public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(ActivityIndicatorViewStyle style);
    // The spokes' colour: the one set, else the style's.
    Color color() const;
    void setColor(const Color& color);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    // Sizes the view to its style, keeping its top-left corner.
    void sizeToFit();

    void drawOwnContent(Image& target, const PixelRect& box, double scale,
                        const std::optional<PixelRect>& clip, double opacity) const override;
    // While it spins: when the bright spoke moves on to the next.
    std::optional<double> nextChangeOnItsOwn() const override;

  private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

} // namespace plat
