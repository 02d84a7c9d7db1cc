resource "aws_instance" "web" {
  ami = data.aws_ami.ubuntu.id
  tags = { Name = "web-${var.env}" }
  user_data = <<-EOT
    #!/bin/bash
    echo "${var.name}"
  EOT
  /* block
     comment */
  count = length(var.list) > 0 ? 1 : 0
}
