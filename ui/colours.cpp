/*
 * Recolours a palette for dark windows, group by group, and returns the changed copy.
 */
#include "ui/colours.h"

namespace wavemoor::ui {

QPalette darkPalette(QPalette palette, const QColor& window) {
  const QColor button{44, 44, 58};
  // Active and Inactive get the same colours, so these roles do not change when the window loses
  // focus.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, kWhite);
    palette.setColor(group, QPalette::Base, kWindowBackground);
    palette.setColor(group, QPalette::AlternateBase, kWindowBackground);
    palette.setColor(group, QPalette::Text, kWhite);
    palette.setColor(group, QPalette::Button, button);
    palette.setColor(group, QPalette::ButtonText, kWhite);
    // The bevel shades scale the button's brightness in percent: 150 takes 44, 44, 58 to about 66,
    // 66, 87.
    palette.setColor(group, QPalette::Light, button.lighter(150));
    palette.setColor(group, QPalette::Midlight, button.lighter(125));
    palette.setColor(group, QPalette::Mid, button.lighter(160));
    palette.setColor(group, QPalette::Dark, button.darker(150));
    palette.setColor(group, QPalette::Shadow, Qt::black);
    palette.setColor(group, QPalette::PlaceholderText, kGrey);
  }
  // Disabled text goes grey in three roles; the group's bevel shades and placeholder colour stay
  // as passed in.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, kGrey);
  }
  palette.setColor(QPalette::Disabled, QPalette::Window, window);
  palette.setColor(QPalette::Disabled, QPalette::Base, kWindowBackground);
  palette.setColor(QPalette::Disabled, QPalette::Button, button.darker(120));
  return palette;
}

}  // namespace wavemoor::ui
