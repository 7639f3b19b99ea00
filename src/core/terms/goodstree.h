#pragma once
#include <QList>
#include <QString>
#include <optional>

namespace tv {

class Connection;

// One entry of the goods code hierarchy as the goods tree shows it.
struct GoodsTreeEntry {
    QString headcode;
    QString spjm;   // short code
    QString name;   // the name, followed by the goods model (规格型号) when there is one
    int level = 1;  // point_h
    bool leaf = false;  // zzbj: an active goods item
};

// The goods tree's entries: the top level (point_h 1), or every lower level; in code order.
QList<GoodsTreeEntry> goodsTreeTop(Connection& conn);
QList<GoodsTreeEntry> goodsTreeLower(Connection& conn);

// An active goods item that can be chosen: name, unit and list price (single precision, as the form
// keeps it). None for a category or an unknown code.
struct ActiveGoods {
    QString name;
    QString unit;
    float price = 0;
};
std::optional<ActiveGoods> activeGoods(Connection& conn, const QString& headcode);

}  // namespace tv
