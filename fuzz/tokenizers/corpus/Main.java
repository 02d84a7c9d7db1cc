package demo;

import java.util.List;

/** Prints a list. */
public class Main {
    @Override
    public String toString() {
        return "Main";
    }

    public static void main(String[] args) {
        List<String> names = List.of("a", "b");
        // print each name
        for (String n : names) {
            System.out.println(n + 'x');
        }
