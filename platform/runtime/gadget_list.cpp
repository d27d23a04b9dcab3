// Report-style lists: columns, rows and cells.
#include <algorithm>

#include "runtime/gadget_util.h"

namespace rt {

using namespace detail;

namespace {

// Edits and reads the columns, rows and selection of list gadgets. Changes go through WithList,
// which finds the gadget under the runtime's lock, runs the edit and then tells the host about the
// window; plain reads use WithGadget alone. A row may hold fewer or more cells than there are
// columns. The selected row's index is kept in the gadget's state, -1 for none, and follows its
// row as others come and go.
std::vector<std::string> SplitCells(const std::string& text) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    // Empty text still gives one empty cell, and "a\n" gives two: "a" and an empty one.
    cells.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return cells;
    start = nl + 1;
  }
}

// `f` runs with the mutex held, and that mutex is not recursive, so `f` must not call the public
// functions of this API.
template <class F, class R>
R WithList(int gadget, F f, R none) {
  return WithGadget(gadget, GadgetListIcon, [&](GadgetRec& g) {
    R r = f(g);
    NotifyHostOfGadget(g.window);
    return r;
  }, none);
}

}  // namespace

bool AddGadgetColumn(int gadget, int position, const std::string& title, int width) {
  return WithList(gadget, [&](GadgetRec& g) {
    // The max comes first because a negative int turned into size_t would be huge. With 2 columns,
    // position -4 gives 0 and 9 gives 2.
    const size_t at = std::min<size_t>(std::max(position, 0), g.columns.size());
    g.columns.insert(g.columns.begin() + at, Column{title, std::max(width, 0)});
    // Cells follow their columns, as in a report list.
    for (auto& row : g.rows)
      if (at <= row.size()) row.insert(row.begin() + at, std::string());
    return true;
  }, false);
}

int CountGadgetColumns(int gadget) {
  return WithGadget(gadget, GadgetListIcon, [](GadgetRec& g) { return int(g.columns.size()); }, 0);
}

int AddGadgetItem(int gadget, int position, const std::string& text) {
  return WithList(gadget, [&](GadgetRec& g) {
    const int n = int(g.rows.size());
    const int at = (position < 0 || position > n) ? n : position;
    g.rows.insert(g.rows.begin() + at, SplitCells(text));
    if (g.state >= at) ++g.state;  // the selection stays on its row
    return at;
  }, -1);
}

bool RemoveGadgetItem(int gadget, int position) {
  return WithList(gadget, [&](GadgetRec& g) {
    if (position < 0 || position >= int(g.rows.size())) return false;
    g.rows.erase(g.rows.begin() + position);
    // Removing the selected row leaves nothing selected; with row 3 selected, removing row 1 makes
    // it 2.
    if (g.state == position) g.state = -1;
    else if (g.state > position) --g.state;
    return true;
  }, false);
}

bool ClearGadgetItems(int gadget) {
  return WithList(gadget, [](GadgetRec& g) {
    g.rows.clear();
    g.state = -1;
    return true;
  }, false);
}

int CountGadgetItems(int gadget) {
  return WithGadget(gadget, GadgetListIcon, [](GadgetRec& g) { return int(g.rows.size()); }, 0);
}

bool SetGadgetItemText(int gadget, int item, const std::string& text, int column) {
  return WithList(gadget, [&](GadgetRec& g) {
    if (item < 0 || item >= int(g.rows.size()) || column < 0 || column >= int(g.columns.size()))
      return false;
    auto& row = g.rows[item];
    // Rows grow on demand: writing column 2 of a one-cell row leaves an empty cell at column 1.
    if (int(row.size()) <= column) row.resize(column + 1);
    row[column] = text;
    return true;
  }, false);
}

std::string GetGadgetItemText(int gadget, int item, int column) {
  return WithGadget(gadget, GadgetListIcon, [&](GadgetRec& g) {
    // Checked against the row's own cells, not the columns, since a short row has no cell there to
    // read.
    if (item < 0 || item >= int(g.rows.size()) || column < 0 || column >= int(g.rows[item].size()))
      return std::string();
    return g.rows[item][column];
  }, std::string());
}

}  // namespace rt
