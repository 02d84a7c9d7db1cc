//! A stack.
use std::fmt;

/* outer /* nested */ still comment */
#[derive(Debug)]
pub struct Stack<T> {
    items: Vec<T>,
}

impl<T: fmt::Debug> Stack<T> {
    pub fn new() -> Self {
        Stack { items: Vec::new() }
    }

    pub fn push(&mut self, item: T) {
        self.items.push(item);
    }

    pub fn pop(&mut self) -> Option<T> {
        let raw = r#"raw "quoted" text"#;
        println!("{}", raw);
        self.items.pop()
    }
}

fn main() {
    let mut s = Stack::new();
    s.push('a');
    let _ = s.pop() == None;
}
