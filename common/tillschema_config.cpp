/*
 * Defines the configuration tables the cloud download fills: desk classes and printers, staff,
 * dishes, packages and their contents, cards, payment methods, system parameters, header texts,
 * tills, ordering terminals and operators. Each entry is a table name, its columns in stored
 * order, and a list of indexes, each index being a list of column names; on() builds a one-column
 * index. sky, dw, ka and xtcs have no key column, so their rows begin with their first listed
 * column. The function only appends, and these tables come after the foundation tables in
 * TillSchema().
 */
#include "tillschema_p.h"

namespace TillSchemaParts {

// Turns one column name into a one-column index, so on("Printer") yields the index {"Printer"} and
// dyj gets a single index on Printer alone.
static QStringList on(const char *column)
{
    return {QString::fromLatin1(column)};
}

// The configuration tables that the cloud download fills. The cloud sends each row's values in
// the column order below, so a column's place here is part of the cloud contract: never insert
// a column in the middle, only append.
void appendConfigurationTables(QVector<TableDef> &tables)
{
    // zzfl has no index. A download row carries its four values in the order listed: zj,
    // SerialNumber, DeskClass, Remarks. A column placed between DeskClass and Remarks would
    // receive the Remarks value.
    tables.append({QStringLiteral("zzfl"),
                   {key("zj"), text("SerialNumber"), text("DeskClass"), text("Remarks")},
                   {}});

    // One composite index with DeskNo leading and Bill second: a search on both, or on DeskNo
    // alone, can use it, but a search on Bill alone cannot use its order.
    tables.append({QStringLiteral("zzdyj"),
                   {key("zj"), text("DeskNo"), text("Bill"), text("Printer"), text("width"),
                    text("DeskName")},
                   {{QStringLiteral("DeskNo"), QStringLiteral("Bill")}}});

    // dyj lists printers by name with their width as text; the index on Printer serves lookups by
    // that name.
    tables.append({QStringLiteral("dyj"),
                   {key("zj"), text("Printer"), text("width"), text("Remarks")},
                   {on("Printer")}});

    // ywy and tcly each hold a code, one text and Remarks, and each is indexed on its code column
    // alone.
    tables.append({QStringLiteral("ywy"),
                   {key("zj"), text("BusinessNo"), text("BusinessMan"), text("Remarks")},
                   {on("BusinessNo")}});

    tables.append({QStringLiteral("tcly"),
                   {key("zj"), text("SerialNumber"), text("RetreatReason"), text("Remarks")},
                   {on("SerialNumber")}});

    // tc carries an English name and a Mnemonic beside the package name, but only PackageNo is
    // indexed; IsDiscount is a text, not an integer.
    tables.append({QStringLiteral("tc"),
                   {key("zj"), text("PackageNo"), text("PackageName"), text("EnglishName"),
                    money("PackagePrice"), text("Mnemonic"), text("IsDiscount"),
                    real("IntegralMulti"), text("Remarks")},
                   {on("PackageNo")}});

    // Two separate one-column indexes: PackageNo finds a package's content rows, and ProductNo
    // finds every content row that holds a given dish.
    tables.append({QStringLiteral("tcnr"),
                   {key("zj"), text("ProductNo"), text("ProductName"), real("Number"),
                    money("Price"), money("PackagePrice"), text("PackageNo"), text("PackageName"),
                    text("Unit"), text("FoodGroupNo"), text("SelectedFlag")},
                   {on("PackageNo"), on("ProductNo")}});

    // No key column: the login reads it by SerialNumber only.
    tables.append(
        {QStringLiteral("sky"),
         {text("SerialNumber"), text("Names"), text("Pwd"), integer("Retreat"),
          integer("ChangePrice"), integer("DiscountYH"), integer("Discount"), integer("Signing"),
          integer("Report"), integer("Give"), integer("BrushCard"), integer("IsAllowed"),
          integer("BackstageFunction"), real("MaxDiscount"), real("MaxDiscountYH")},
         {on("SerialNumber")}});

    // kw and jsxm share one pattern: key, SerialNumber, a name, a money column and Remarks, each
    // indexed on SerialNumber.
    tables.append(
        {QStringLiteral("kw"),
         {key("zj"), text("SerialNumber"), text("Names"), money("AddPrice"), text("Remarks")},
         {on("SerialNumber")}});

    tables.append(
        {QStringLiteral("jsxm"),
         {key("zj"), text("SerialNumber"), text("ProjectName"), money("Money"), text("Remarks")},
         {on("SerialNumber")}});

    // The servicer's name is "User" elsewhere, but USER is a reserved word on PostgreSQL and
    // the schema does not quote names.
    tables.append({QStringLiteral("fwy"),
                   {key("zj"), text("JobNo"), text("UserName"), text("Pwd"), integer("PrintBill"),
                    integer("RetreatFood"), text("Remarks")},
                   {on("JobNo")}});

    // kc01..kc04: stock per store room ("kc" + room code).
    tables.append({QStringLiteral("sp"),
                   {key("zj"),
                    text("ProductNo"),
                    text("ProductName"),
                    text("BarCode"),
                    text("Ename"),
                    text("Mnemonic"),
                    money("Price"),
                    money("MemberPrice"),
                    money("CostPrice"),
                    real("Stock"),
                    real("MinStock"),
                    text("Unit"),
                    text("LargeClass"),
                    text("InClass"),
                    text("SmallClass"),
                    text("IsDiscount"),
                    real("IntegralMulti"),
                    text("IsCommission"),
                    money("CommissionMoney"),
                    money("TakeawayPrice"),
                    money("BoxFee"),
                    text("SaleMode"),
                    text("KitchenPrinting"),
                    text("Flag"),
                    text("PracticeNutrition"),
                    text("RecordInventory"),
                    text("PortionSize"),
                    text("Picture"),
                    text("Remarks"),
                    text("bs1"),
                    text("bs2"),
                    text("bs3"),
                    text("bs4"),
                    text("bs5"),
                    real("kc01"),
                    real("kc02"),
                    real("kc03"),
                    real("kc04")},
                   {on("ProductNo"), on("LargeClass"), on("BarCode")}});

    // dl indexes SerialNumber and LargeClass separately; sp above also indexes its own LargeClass
    // column.
    tables.append({QStringLiteral("dl"),
                   {key("zj"), text("SerialNumber"), text("LargeClass"), text("Remarks")},
                   {on("SerialNumber"), on("LargeClass")}});

    // dw is a single Unit text with no key and no index, so each download row is one value.
    tables.append({QStringLiteral("dw"), {text("Unit")}, {}});

    // czsp holds only a dish's number and name, indexed on ProductNo as sp is.
    tables.append({QStringLiteral("czsp"),
                   {key("zj"), text("ProductNo"), text("ProductName"), text("Remarks")},
                   {on("ProductNo")}});

    // No key column here either: CardType is the first stored value and the only indexed one.
    // Recharge, Integral, Discount and MemberPrice are texts, while the rates beside them are real
    // numbers.
    tables.append({QStringLiteral("ka"),
                   {text("CardType"), text("Recharge"), text("Integral"), real("IntegralNumber"),
                    text("Discount"), real("DiscountRate"), text("LimitTime"), integer("Time"),
                    text("MemberPrice"), text("Remarks")},
                   {on("CardType")}});

    // Flags are the texts "true"/"false" (the checkouts match ReceptionUse against "true").
    tables.append({QStringLiteral("fkfs"),
                   {key("zj"), text("PaymentMethod"), text("IsDefault"), text("ReceptionUse"),
                    text("IsIncome"), text("Remarks")},
                   {}});

    // One row; the main window loads it column by column into the GintXtcs* globals.
    tables.append({QStringLiteral("xtcs"),
                   {text("UserName"),
                    text("Telephone"),
                    text("Address"),
                    integer("CommodityCode"),
                    integer("CategoryClass"),
                    integer("IsWirelessOrder"),
                    integer("IsDirectOrder"),
                    integer("IsKitchenPrint"),
                    integer("IsClearDesk"),
                    real("ServiceRate"),
                    integer("MemberTicket"),
                    integer("TakeawayMode"),
                    integer("KitchenMode"),
                    integer("ReceiptNumber"),
                    integer("PrintMemuCopy"),
                    integer("IsInputServicers"),
                    integer("TADeskNo"),
                    integer("Accurate"),
                    integer("CalculationMethod"),
                    integer("CheckInputAmount"),
                    integer("IsWarehouses"),
                    integer("IsAnalysisMaterials"),
                    integer("IsTableComputer"),
                    integer("PortTableComputer"),
                    integer("ISServiceFunction"),
                    integer("IsAntiSettlement"),
                    integer("IsCancelWholeDesk"),
                    integer("NoMemberCardConsump"),
                    integer("IntegralToMoney"),
                    integer("IsSplitCheckout"),
                    integer("IsDishChangeDesk"),
                    integer("MemberIntegralMethod"),
                    integer("IsServiceCharge"),
                    integer("IsMinConsumption"),
                    integer("IsPrintPreBill"),
                    integer("IsStockAlarm"),
                    integer("IsShowSoldOut"),
                    text("BusinessStart"),
                    text("BusinessEnd"),
                    integer("KeepDays")},
                   {}});

    // The shop's header texts on slips and reports.
    tables.append({QStringLiteral("sjtw"),
                   {key("zj"), text("StoreName"), text("Address"), text("Telephone"),
                    text("Welcome"), text("Remarks")},
                   {}});

    // One row per till. The download leaves the local-only device columns empty.
    tables.append(
        {QStringLiteral("gzz"),
         {key("zj"), text("SerialNumber"), text("MachineName"), text("AccountPrinter"),
          text("AccountWidth"), text("OpenMoneyBoxExport"), text("KitchenPayWidth"),
          text("PrinterMenu"), integer("OrderMode"), integer("GuXinExport"), integer("GuXin"),
          text("OutboundWarehouse"), text("PrinterMenu2"), text("IpAddress"), text("MacAddress"),
          integer("ElectronicScale"), integer("OpenAccountBox"), text("Remarks")},
         {on("SerialNumber")}});

    // ServicerNo/ServicerName: the servicer logged in on the terminal, written locally.
    tables.append({QStringLiteral("pda"),
                   {key("zj"), text("OrderMachineNo"), text("OrderMachineName"), text("Remarks"),
                    text("ServicerNo"), text("ServicerName")},
                   {on("OrderMachineNo")}});

    // The only index is on LoginName; UserNo and UserName have none, so a search by either of them
    // reads the whole table.
    tables.append({QStringLiteral("czy"),
                   {key("zj"), text("UserNo"), text("UserName"), text("LoginName"), text("Pwd"),
                    integer("Level")},
                   {on("LoginName")}});
}

} // namespace TillSchemaParts
