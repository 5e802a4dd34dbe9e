/*
 * Builds one START's JSON tree, scan then points, or its CSV text, from the same listed points.
 */
#include "output/run_report.h"

#include "output/figure_text.h"

namespace velkid {

JsonValue RunJson(const std::array<std::string, 9>& figures, const RunBoxes& boxes,
                  const std::vector<ListedPoint>& points) {
  JsonValue scan = JsonValue::Object();
  // Texts are paired with names by position, so figures must follow the order of kFigureNames.
  for (std::size_t i = 0; i < figures.size(); ++i) scan.Set(kFigureNames[i], figures[i]);
  // A box that is not set leaves its member out altogether, rather than writing null or an empty
  // text.
  if (boxes.error) scan.Set("error", *boxes.error);
  if (boxes.message) scan.Set("message", *boxes.message);
  if (boxes.expReport) scan.Set("exp", *boxes.expReport);

  JsonValue list = JsonValue::MakeArray();
  for (const ListedPoint& point : points)
    list.Append(JsonValue::Object().Set("V", point.V).Set("I", point.I).Set("line", point.line));

  JsonValue run = JsonValue::Object();
  run.Set("scan", std::move(scan));
  run.Set("points", std::move(list));
  return run;
}

std::string PointsCsv(const std::vector<ListedPoint>& points) {
  std::string csv = "V,I\n";
  for (const ListedPoint& point : points)
    csv += JsonNumber(point.V) + ',' + JsonNumber(point.I) + '\n';
  return csv;
}

}  // namespace velkid
