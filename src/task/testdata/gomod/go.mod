module example.org/kfix/app

go 1.19
