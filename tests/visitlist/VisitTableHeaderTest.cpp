// The visit table's header arrow: up for an ascending sort, down for a
// descending one, while sortIndicatorOrder() keeps telling the order.
// QHeaderView hands the style SortDown for an ascending sort, and Fusion
// (the style on Linux) draws SortUp as an up arrow and SortDown as a down
// one; the table's header style swaps the two, so the style underneath is
// asked for SortUp exactly when the sort is ascending.

#include "visitlist/VisitTableModel.h"
#include "visitlist/VisitTableView.h"

#include <QCommonStyle>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyleOptionHeader>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// A style that notes every header arrow it is asked to draw.
class ArrowLog : public QCommonStyle {
public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
    if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
        header && element == PE_IndicatorHeaderArrow)
      arrows->push_back(header->sortIndicator);
    QCommonStyle::drawPrimitive(element, option, painter, widget);
  }
  std::shared_ptr<QList<QStyleOptionHeader::SortIndicator>> arrows =
      std::make_shared<QList<QStyleOptionHeader::SortIndicator>>();
};

struct ArrowCase {
  const char *name;
  Qt::SortOrder order;
  QStyleOptionHeader::SortIndicator drawn;
};

class SortArrow : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(SortArrow, PointsTheWayTheListIsSorted) {
  VisitTableView table;
  QStandardItemModel rows(1, VisitTableModel::ColumnCount);
  table.setModel(&rows);
  table.resize(1600, 200);
  QHeaderView *header = table.horizontalHeader();
  auto *installed = qobject_cast<SortArrowStyle *>(header->style());
  ASSERT_NE(installed, nullptr) << "the header draws with the arrow-swapping style";
  auto *log = new ArrowLog;
  const auto arrows = log->arrows;
  installed->setBaseStyle(log);

  header->setSortIndicator(2, GetParam().order);
  (void)header->grab();
  EXPECT_EQ(header->sortIndicatorOrder(), GetParam().order);
  ASSERT_FALSE(arrows->isEmpty());
  for (const QStyleOptionHeader::SortIndicator drawn : std::as_const(*arrows))
    EXPECT_EQ(drawn, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(VisitTableHeader, SortArrow,
                         ::testing::Values(ArrowCase{"Ascending", Qt::AscendingOrder, QStyleOptionHeader::SortUp},
                                           ArrowCase{"Descending", Qt::DescendingOrder, QStyleOptionHeader::SortDown}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
