using System;
using System.Collections.Generic;

namespace Demo
{
    /* Entry point. */
    public static class Program
    {
        public static void Main(string[] args)
        {
            var names = new List<string> { "a", "b" };
            // print each
            foreach (var n in names)
            {
