/*
 * Builds the character and item command tables at compile time, each from its own rows followed by
 * the rows both sets share, and looks a command kind up in them with bounds checks. Because the
 * shared rows come last, they start at index 17 in the character table and 2 in the item table,
 * which gives the fixed offset of 15 between the two numberings.
 */
#include "data/CommandTables.h"

#include <cstddef>
#include <iterator>

namespace {

// The commands both sets have: character kinds 17 on, item kinds 2 on.
constexpr cCmdTableRow kSharedRows[] = {
    {"\x83\x58\x83\x65\x81\x5B\x83\x57\x83\x4E\x83\x8A\x83\x41", 9},                  // ステージクリア
    {"\x83\x51\x81\x5B\x83\x80\x83\x45\x83\x47\x83\x43\x83\x67", 1},                  // ゲームウエイト
    {"\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57", 18},                                 // メッセージ
    {"\x83\x8F\x81\x5B\x83\x76", 0},                                                  // ワープ
    {"\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x82\xCC\x90\xDD\x92\xE8", 16},         // ターゲットの設定
    {"\x83\x58\x83\x65\x81\x5B\x83\x5E\x83\x58\x82\xCC\x91\x80\x8D\xEC", 18},         // ステータスの操作
    {"\x83\x58\x83\x65\x81\x5B\x83\x5E\x83\x58\x82\xCC\x91\x80\x8D\xEC\x32", 3},      // ステータスの操作2
    {"\x8F\xC1\x96\xC5", 3},                                                          // 消滅
    {"\x83\x41\x83\x43\x83\x65\x83\x80\x82\xCC\x8E\xE6\x93\xBE", 2},                  // アイテムの取得
    {"\x83\x4F\x83\x89\x83\x74\x83\x42\x83\x62\x83\x4E\x82\xCC\x95\xCF\x8D\x58", 3},  // グラフィックの変更
    {"\x8A\xEE\x96\x7B\x83\x41\x83\x6A\x83\x81\x83\x5A\x83\x62\x83\x67\x82\xCC\x95\xCF\x8D\x58",
     1},                                                                      // 基本アニメセットの変更
    {"\x83\x41\x83\x6A\x83\x81\x82\xCC\x8E\xC0\x8D\x73", 1},                  // アニメの実行
    {"\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x82\xCC\x8E\xC0\x8D\x73", 8},  // エフェクトの実行
    {"\x83\x4C\x83\x83\x83\x89\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x82\xCC\x8E\xC0\x8D\x73",
     3},  // キャラエフェクトの実行
    {"\x89\xE6\x96\xCA\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x82\xCC\x8E\xC0\x8D\x73", 3},  // 画面エフェクトの実行
    {"\x83\x73\x83\x4E\x83\x60\x83\x83\x81\x5B\x82\xCC\x95\x5C\x8E\xA6", 15},  // ピクチャーの表示
    {"\x89\xE6\x96\xCA\x82\xCC\x90\x46\x82\xF0\x95\xCF\x8D\x58", 8},           // 画面の色を変更
    {"\x94\x77\x8C\x69\x82\xCC\x95\xCF\x8D\x58", 2},                           // 背景の変更
    {"\x8C\xF8\x89\xCA\x89\xB9\x82\xCC\x8D\xC4\x90\xB6", 1},                   // 効果音の再生
    {"\x42\x47\x4D\x82\xCC\x8D\xC4\x90\xB6", 2},                               // BGMの再生
    {"\x83\x52\x81\x5B\x83\x68\x82\xCC\x8E\xC0\x8D\x73", 0},                   // コードの実行
    {"\x83\x41\x83\x8C\x83\x93\x83\x57", 5},                                   // アレンジ
    {"\x83\x8B\x81\x5B\x83\x76", 2},                                           // ループ
};

// A table: its own rows, then the shared ones.
template <size_t N>
constexpr std::array<cCmdTableRow, N + std::size(kSharedRows)> WithSharedRows(const cCmdTableRow (&own)[N]) {
  // The size is N plus the 23 shared rows: 17 + 23 = 40 for characters and 2 + 23 = 25 for items,
  // so a row added to either list without changing kCharaCmdKinds or kItemCmdKinds no longer
  // compiles.
  std::array<cCmdTableRow, N + std::size(kSharedRows)> table{};
  size_t i = 0;
  // Own rows fill indices 0 to N - 1, so shared row j ends at index N + j.
  for (const cCmdTableRow& row : own) table[i++] = row;
  for (const cCmdTableRow& row : kSharedRows) table[i++] = row;
  return table;
}

}  // namespace

// constinit requires the table to be built during compilation, so it is complete before any
// dynamic initialiser can read it.
constinit const std::array<cCmdTableRow, kCharaCmdKinds> kCharaCmdTable = WithSharedRows({
    {"", 0},                                                                  // no command
    {"\x83\x45\x83\x47\x83\x43\x83\x67", 0},                                  // ウエイト
    {"\x92\xBC\x90\xFC\x88\xDA\x93\xAE", 0},                                  // 直線移動
    {"\x92\x6E\x8F\xE3\x90\xDC\x82\xE8\x95\xD4\x82\xB5\x88\xDA\x93\xAE", 0},  // 地上折り返し移動
    {"\x89\x7E\x88\xDA\x93\xAE", 0},                                          // 円移動
    {"\x93\xCB\x8C\x82\x88\xDA\x93\xAE", 0},                                  // 突撃移動
    {"\x97\x55\x93\xB1\x88\xDA\x93\xAE", 0},                                  // 誘導移動
    {"\x89\xE6\x96\xCA\x8A\x4F\x89\xF1\x94\xF0\x88\xDA\x93\xAE", 0},          // 画面外回避移動
    {"\x88\xDA\x93\xAE\x82\xCC\x96\xB3\x8C\xF8\x89\xBB", 0},                  // 移動の無効化
    {"\x8C\xFC\x82\xAB\x95\xCF\x8D\x58", 1},                                  // 向き変更
    {"\x83\x57\x83\x83\x83\x93\x83\x76", 5},                                  // ジャンプ
    {"\x83\x56\x83\x87\x83\x62\x83\x67", 0},                                  // ショット
    {"\x83\x5C\x81\x5B\x83\x68", 0},                                          // ソード
    {"\x83\x75\x83\x8D\x83\x62\x83\x4E\x8F\xA2\x8A\xAB", 0},                  // ブロック召喚
    {"\x83\x4C\x83\x83\x83\x89\x8F\xA2\x8A\xAB", 0},                          // キャラ召喚
    {"\x83\x41\x83\x43\x83\x65\x83\x80\x8F\xA2\x8A\xAB", 0},                  // アイテム召喚
    {"\x83\x74\x83\x8D\x81\x5B\x82\xCC\x91\x80\x8D\xEC", 4},                  // フローの操作
});

constinit const std::array<cCmdTableRow, kItemCmdKinds> kItemCmdTable = WithSharedRows({
    {"", 0},                                                  // no command
    {"\x83\x74\x83\x8D\x81\x5B\x82\xCC\x95\xCF\x8D\x58", 2},  // フローの変更
});

const cCmdTableRow* FindCmdRow(uint8_t cmdSet, int kind) {
  if (kind < 0) return nullptr;
  // Command set 0 selects the character table and every other value the item table; e.g. kind 40
  // in set 0 or kind 25 in set 1 yields null.
  if (cmdSet == 0) return kind < kCharaCmdKinds ? &kCharaCmdTable[kind] : nullptr;
  return kind < kItemCmdKinds ? &kItemCmdTable[kind] : nullptr;
}

int CmdParamCount(uint8_t cmdSet, int kind) {
  const cCmdTableRow* row = FindCmdRow(cmdSet, kind);
  // A kind with no row counts as zero parameters rather than failing.
  return row ? row->params : 0;
}
