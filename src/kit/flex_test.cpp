// Flexible lengths by the CSS rules. Each case gives its CSS equivalent (every div a flex
// item; text as nowrap spans unless it wraps) and the rectangles CSS flexbox gives for
// it, worked out by hand with the fake shaper's advances (8 px a character, 16 px a line).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "kit/frame.h"
#include "kit/testing/layout_cases.h"

namespace kestrava::kit {
namespace {

using testing::keyed;

std::vector<testing::layoutCase> cases() {
  return {
      // <row style="width:400px;height:10px"><a style="flex-grow:1;max-width:50px"/><b style="flex-grow:1"/>
      {"a max hands the surplus to the siblings",
       [](Frame& f) {
         f.row([&] {
            keyed(f, "a").grow(1).maxWidth(50);
            keyed(f, "b").grow(1);
          }).size(400, 10);
       },
       {{"a", {0, 0, 50, 10}}, {"b", {50, 0, 350, 10}}}},
      // <row style="width:300px"><a style="flex-grow:1;min-width:100px"/><b style="flex-grow:1"/>
      {"a min below the equal share does not change it",
       [](Frame& f) {
         f.row([&] {
            keyed(f, "a").grow(1).minWidth(100);
            keyed(f, "b").grow(1);
          }).size(300, 10);
       },
       {{"a", {0, 0, 150, 10}}, {"b", {150, 0, 150, 10}}}},
      // <row style="width:400px"><a style="flex-grow:.25"/><b style="flex-grow:.25"/>: factors below
      // one in all take that share of the free space
      {"grow factors summing below one",
       [](Frame& f) {
         f.row([&] {
            keyed(f, "a").grow(0.25f);
            keyed(f, "b").grow(0.25f);
          }).size(400, 10);
       },
       {{"a", {0, 0, 100, 10}}, {"b", {100, 0, 100, 10}}}},
      // <row style="width:150px"><a style="width:100px;flex-shrink:2"/><b style="width:100px"/>
      {"shrink weighted by factor times basis",
       [](Frame& f) {
         f.row([&] {
            keyed(f, "a").width(100).shrink(2);
            keyed(f, "b").width(100);
          }).size(150, 10);
       },
       {{"a", {0, 0, 66.667f, 10}}, {"b", {66.667f, 0, 83.333f, 10}}}},
      // <row style="width:40px"><span>abcdef</span><b style="width:30px"/>: the text's automatic
      // minimum is its width; the empty box gives all it can and the row overflows
      {"plain text does not shrink below its content",
       [](Frame& f) {
         f.row([&] {
            f.key("t").text("abcdef");
            keyed(f, "b").width(30);
          }).width(40);
       },
       {{"t", {0, 0, 48, 16}}, {"b", {48, 0, 0, 16}}}},
      // the same with the text "overflow:hidden;text-overflow:ellipsis" (automatic minimum 0)
      {"single-line text shrinks",
       [](Frame& f) {
         f.row([&] {
            f.key("t").text("abcdef").singleLine();
            keyed(f, "b").width(30);
          }).width(40);
       },
       {{"t", {0, 0, 24.615f, 16}}, {"b", {24.615f, 0, 15.385f, 16}}}},
      // <row style="width:100px"><p>aaaa bbbb cccc</p><b style="width:40px"/>: the text's basis is its
      // max-content width (112), it shrinks to 73.68 and wraps onto two lines
      {"wrapping text shrinks from its max-content width",
       [](Frame& f) {
         f.row([&] {
            f.key("t").text("aaaa bbbb cccc").wrap();
            keyed(f, "b").width(40);
          }).width(100);
       },
       {{"t", {0, 0, 73.684f, 32}}, {"b", {73.684f, 0, 26.316f, 32}}}},
      // ... and not below its longest word: <row style="width:30px"><p>aaaa bb</p>
      {"wrapping text keeps its longest word",
       [](Frame& f) { f.row([&] { f.key("t").text("aaaa bb").wrap(); }).width(30); },
       {{"t", {0, 0, 32, 32}}}},
      // <row style="width:50px"><row><span>abcdefgh</span></row><b style="width:30px"/>: a nested
      // row's automatic minimum is its min-content width
      {"nested row keeps its content",
       [](Frame& f) {
         f.row([&] {
            f.key("inner").row([&] { f.text("abcdefgh"); });
            keyed(f, "b").width(30);
          }).width(50);
       },
       {{"inner", {0, 0, 64, 16}}, {"b", {64, 0, 0, 16}}}},
      // <row style="width:100px;height:20px"><scroll style="overflow:auto"><div style="width:300px"/>
      // </scroll><b style="width:50px"/>: a scroll container shrinks below its content
      {"a scroll container in a row shrinks",
       [](Frame& f) {
         f.row([&] {
            f.key("s").scroll(Axis::Horizontal, [&] { f.box().width(300); });
            keyed(f, "b").width(50);
          }).size(100, 20);
       },
       {{"s", {0, 0, 85.714f, 20}}, {"b", {85.714f, 0, 14.286f, 20}}}},
      // <row style="width:50px;height:20px"><scroll style="overflow:auto;padding:0 20px">
      // <div style="width:300px"/></scroll><b style="width:500px"/>: shrinking stops where the
      // scroll container's content box is empty (its border box is its padding)
      {"shrinking stops at the padding",
       [](Frame& f) {
         f.row([&] {
            f.key("s").scroll(Axis::Horizontal, [&] { f.box().width(300); }).padding(0, 20);
            keyed(f, "b").width(500);
          }).size(50, 20);
       },
       {{"s", {0, 0, 40, 20}}, {"b", {40, 0, 10, 20}}}},
      // <column style="height:50px"><span>one</span><b style="height:60px"/><span>two</span>
      {"a column keeps text at its height and shrinks the box",
       [](Frame& f) {
         f.column([&] {
            f.key("one").text("one");
            keyed(f, "b").height(60);
            f.key("two").text("two");
          }).height(50);
       },
       {{"one", {0, 0, 400, 16}}, {"b", {0, 16, 400, 18}}, {"two", {0, 34, 400, 16}}}},
      // <column style="height:300px"><a style="flex-grow:1;max-height:50px"/><b style="flex-grow:1"/>
      {"a max height hands the surplus on in a column",
       [](Frame& f) {
         f.column([&] {
            keyed(f, "a").grow(1).maxHeight(50);
            keyed(f, "b").grow(1);
          }).height(300);
       },
       {{"a", {0, 0, 400, 50}}, {"b", {0, 50, 400, 250}}}},
      // <column style="height:100px"><a style="height:80px;min-height:70px"/><b style="height:80px"/>
      {"a min height in a column",
       [](Frame& f) {
         f.column([&] {
            keyed(f, "a").height(80).minHeight(70);
            keyed(f, "b").height(80);
          }).height(100);
       },
       {{"a", {0, 0, 400, 70}}, {"b", {0, 70, 400, 30}}}},
      // <column style="width:200px;height:100px"><row style="flex-grow:1"><a style="flex-grow:1"/>
      // <b style="width:50px"/></row><c style="height:20px"/>
      {"a row growing in a column",
       [](Frame& f) {
         f.column([&] {
            f.key("row")
                .row([&] {
                  keyed(f, "a").grow(1);
                  keyed(f, "b").width(50);
                })
                .grow(1);
            keyed(f, "c").height(20);
          }).size(200, 100);
       },
       {{"row", {0, 0, 200, 80}}, {"a", {0, 0, 150, 80}}, {"b", {150, 0, 50, 80}}, {"c", {0, 80, 200, 20}}}},
      // <row style="width:300px;height:20px;gap:10px"><a style="width:50px;margin:0 5px"/>
      // <b style="flex-grow:1;margin-left:20px"/><c style="width:30px"/>
      {"gap and margins",
       [](Frame& f) {
         f.row([&] {
            keyed(f, "a").width(50).margin(0, 5);
            keyed(f, "b").grow(1).margin(0, 0, 0, 20);
            keyed(f, "c").width(30);
          })
             .size(300, 20)
             .gap(10);
       },
       {{"a", {5, 0, 50, 20}}, {"b", {90, 0, 170, 20}}, {"c", {270, 0, 30, 20}}}},
      // <box style="width:200px;height:100px;border:4px solid;padding:8px;position:relative">
      // with absolute children: they are placed from the padding box
      {"absolute children of a bordered, padded box",
       [](Frame& f) {
         f.key("box")
             .box([&] {
               keyed(f, "flow").height(10);
               keyed(f, "tl").absolute({.left = 10, .top = 20, .width = 30, .height = 40});
               keyed(f, "br").absolute({.right = 10, .bottom = 5}).size(30, 40);
               keyed(f, "all").absolute({.left = 0, .top = 0, .right = 0, .bottom = 0});
             })
             .size(200, 100)
             .border(4, Hex("#fff"))
             .padding(8);
       },
       {{"flow", {12, 12, 176, 10}},
        {"tl", {14, 24, 30, 40}},
        {"br", {156, 51, 30, 40}},
        {"all", {4, 4, 192, 92}}}},
      // <box style="width:200px;height:100px;border:2px solid;padding:10px;position:relative">
      // with absolute children whose top or left is unset: they keep their static position,
      // the content-box corner plus their own margin
      {"absolute children at their static position",
       [](Frame& f) {
         f.key("box")
             .box([&] {
               keyed(f, "across").absolute({.left = 5, .right = 15}).height(20);
               keyed(f, "bottom").absolute({.bottom = 0}).size(30, 30).margin(4);
             })
             .size(200, 100)
             .border(2, Hex("#fff"))
             .padding(10);
       },
       {{"across", {7, 12, 176, 20}}, {"bottom", {16, 64, 30, 30}}}},
      // <row style="width:100px;height:10px;justify-content:safe center;align-items:safe center">
      // <a style="width:80px;height:4px;flex-shrink:0"/><b style="width:80px;height:30px;flex-shrink:0"/>
      {"overflowing content starts at the start edge",
       [](Frame& f) {
         f.row([&] {
            keyed(f, "a").size(80, 4).noShrink();
            keyed(f, "b").size(80, 30).noShrink();
          })
             .size(100, 10)
             .justify(Justify::Center)
             .alignItems(Align::Center);
       },
       {{"a", {0, 3, 80, 4}}, {"b", {80, 0, 80, 30}}}},
  };
}

TEST(Flex, CssCases) { testing::expectLayouts(cases()); }

}  // namespace
}  // namespace kestrava::kit
