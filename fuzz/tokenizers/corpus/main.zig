!// Prints a greeting.
const std = @import("std");

pub fn main() !void {
    const stdout = std.io.getStdOut().writer();
    const text =
        \\multi-line
        \\string
    ;
    try stdout.print("hello {s}\n", .{text});
    var x: u32 = 0;
    x += 1;
    if (x == 1) return;
    const c = 'c';
    _ = c;
    _ = null;
}
