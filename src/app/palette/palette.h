#pragma once
// The command palette's pure parts: the quick-open row of an index entry, the list modes'
// filter, the go-to-symbol query and the text shown when there are no rows. The App
// operations that open, refresh and draw the palette are declared in app/app.h.
#include <string>
#include <string_view>
#include <vector>

#include "app/palette/palette_state.h"
#include "files/index.h"

namespace kestrava::app {

// Quick open's row for an index entry: a plain row naming the file, its folder as hint.
paletteItem quickRow(const files::quickItem& q);

// Which texts of a row the list modes match the query against.
enum class matchOn { Label, LabelOrHint, LabelOrText };

// The rows of all, in order, whose matched texts contain the query (surrounding white
// space removed, Unicode lower case) byte-wise in their lower case; all of them for a
// blank query.
std::vector<paletteItem> filterRows(const std::vector<paletteItem>& all, std::string_view query, matchOn on);

// The go-to-symbol search's query: the palette's query without surrounding white space.
std::string symbolHint(std::string_view query);

// The line shown instead of the rows when there are none, for the mode and its state.
std::string emptyListText(const paletteState& p);

}  // namespace kestrava::app
