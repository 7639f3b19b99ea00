#pragma once

namespace tv {

// The columns of the voucher lines grid (row 0 of the grid is its heading row).
namespace LineCol {
enum : int {
    Id = 0,         // ckv.id of the shown row (hidden)
    GoodsCode = 1,  // headcode (hidden)
    GoodsName = 2,
    DeptCode = 3,   // ckcode (hidden)
    DeptName = 4,
    Unit = 5,
    Count = 6,
    Price = 7,
    Amount = 8,
    Remark = 9,
    Count_ = 10,    // number of line columns
};
}

// The twelve positions of the voucher header (Txtspzd_0..11); 4 and 9 are unused.
namespace HeaderPos {
enum : int {
    Number = 0,      // dj_id
    HandNumber = 1,  // voucher_n
    Party = 2,       // supplier / purchasing department / transfer: department the goods leave
    Dept = 3,        // department; transfer: the department the goods arrive in
    Date = 5,
    Maker = 6,
    Checker = 7,
    Poster = 8,
    Year = 10,
    Period = 11,
    Count_ = 12,
};
}

// The fields of a voucher a refusal names (Refusal::field): a header position (HeaderPos, the field
// dictionary's position of the header box) or the lines grid.
namespace VoucherField {
enum : int { Lines = 100 };
}

}  // namespace tv
