$# The bucket.
terraform {
  required_version = ">= 1.0"
}

// provider settings
provider "aws" {
  region = var.region
}

/* storage */
resource "aws_s3_bucket" "logs" {
  bucket = "logs-${var.env}"
  tags = {
    Name = "logs"
  }
  force_destroy = true
}
