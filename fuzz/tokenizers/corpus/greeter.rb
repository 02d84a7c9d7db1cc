# A greeter.
require 'json'

class Greeter
  attr_reader :name

  def initialize(name)
    @name = name
  end

  def greet
    "Hello, #{name}!"
  end

  def empty?
    name.nil? || defined?(name) == nil
  end
end

puts Greeter.new("ruby").greet
